// Sleeping and yielding the calling thread, and the processor count.
#include "vrel/system/thread/available_concurrency.h"
#include "vrel/system/thread/sleep.h"
#include "vrel/system/thread/thread.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vrel;

namespace {

// Times blocking calls on the steady clock, which adjustments of the wall clock cannot disturb.
// Lower bounds are strict, since a sleep may not end early, while upper bounds are loose to leave
// room for scheduling delays.
template <class F>
std::chrono::steady_clock::duration timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::steady_clock::now() - start;
}

TEST(Sleep, AtLeastTheDuration) {
  EXPECT_GE(timed([] { thread::sleep(time::Duration::from_millis(20)); }), std::chrono::milliseconds(20));
  // Whole seconds and the milliseconds beyond them both count.
  const auto took = timed([] { thread::sleep_ms(1010); });
  EXPECT_GE(took, std::chrono::milliseconds(1010));
  // Far above 1010 ms, yet low enough to catch the milliseconds being counted as seconds.
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  EXPECT_LT(timed([] { thread::sleep_ms(0); }), std::chrono::milliseconds(20));
}

TEST(Sleep, YieldReturns) {
  for (int i = 0; i < 100; ++i) thread::yield_now();
}

TEST(ParkTimeout, MillisecondsAsWholeSecondsAndTheRest) {
  // Nothing unparks this thread, so the wait runs its full 1 s plus 5 ms.
  const auto took = timed([] { thread::park_timeout_ms(1005); });
  EXPECT_GE(took, std::chrono::milliseconds(1005));
  EXPECT_LT(took, std::chrono::milliseconds(3000));
}

TEST(AvailableConcurrency, AtLeastOne) {
  io::Result<num::NonZeroUsize> n = thread::available_concurrency();
  // This must stop the test on an error, because the unchecked unwrap below relies on it.
  ASSERT_TRUE(n.is_ok());
  EXPECT_GE(n.unwrap_unchecked().get(), 1u);
}

}  // namespace
