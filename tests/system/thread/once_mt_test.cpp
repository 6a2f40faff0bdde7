// `Once` across threads.
#include "vrel/core/panicking.h"
#include "vrel/system/sync/once.h"
#include "vrel/system/thread/thread.h"
#include "tests/support/panic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace vrel;

namespace {

// Exercises one-time initialization under contention, after a panic, and when forced. Each test
// owns a function-local static `Once`, and threads share local atomics by reference, so every
// thread is joined before the locals go. A panic inside the initializer, or a forced run that asks
// for it, leaves the `Once` poisoned; `call_once` then panics, and only `call_once_force` can
// bring it to completion.
TEST(Once, RunsOnceWhileEveryoneWaits) {
  static sync::Once once;
  std::atomic<int> runs{0};
  std::atomic<int> done_before_return{0};
  std::atomic<bool> finished{false};
  std::vector<std::thread> ts;
  for (int i = 0; i < 10; ++i)
    ts.emplace_back([&] {
      once.call_once([&] {
        ++runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the others queue up
        finished = true;
      });
      // `finished` is the initializer's last write, so a thread that returned from `call_once`
      // early would see false here and leave the count below 10.
      if (finished) ++done_before_return;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(done_before_return, 10);
  EXPECT_TRUE(once.is_completed());
  once.call_once([&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

TEST(Once, PanickingInitializerPoisonsWaitersAndLaterCalls) {
  static sync::Once once;
  std::atomic<bool> started{false};
  std::thread runner([&] {
    // The panic has to be caught inside the thread, because one leaving a `std::thread` body would
    // end the process.
    EXPECT_TRUE(vrel_test::catch_panic([&] {
                  once.call_once([&] {
                    // Set from within the initializer, so the main thread makes its own call only
                    // once this run is under way.
                    started = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    panicking::panic("initializer failed", Location{});
                  });
                }).panicked);
  });
  while (!started) std::this_thread::yield();
  // Queued behind the failing run: woken, then refused.
  vrel_test::Caught waiter = vrel_test::catch_panic([&] { once.call_once([] {}); });
  runner.join();
  EXPECT_TRUE(vrel_test::panicked_with(waiter, "Once instance has previously been poisoned"));
  EXPECT_FALSE(once.is_completed());

  // Forcing runs a new initializer that sees the poison; returning normally completes it.
  bool saw_poison = false;
  once.call_once_force([&](sync::OnceState& s) { saw_poison = s.is_poisoned(); });
  EXPECT_TRUE(saw_poison);
  EXPECT_TRUE(once.is_completed());
}

TEST(Once, ForcedRunMayLeaveItPoisoned) {
  static sync::Once once;
  once.call_once_force([](sync::OnceState& s) {
    EXPECT_FALSE(s.is_poisoned());
    // Poisoning by hand overrides the normal return, which would otherwise complete the `Once`.
    s.poison();
  });
  EXPECT_FALSE(once.is_completed());
  VREL_EXPECT_PANIC_CAUGHT(once.call_once([] {}), "Once instance has previously been poisoned");
  once.call_once_force([](sync::OnceState& s) { EXPECT_TRUE(s.is_poisoned()); });
  EXPECT_TRUE(once.is_completed());
}

}  // namespace
