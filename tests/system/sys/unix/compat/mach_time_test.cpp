// The platform tick counter supplied on this host.
#include "vrel/system/sys/unix/compat/mach_time.h"

#include <gtest/gtest.h>

#include <time.h>

namespace {

// Compares the tick counter with `CLOCK_MONOTONIC`, which works without any scaling because the
// timebase is 1/1 and a tick is therefore one nanosecond.
vrel::u64 monotonic_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<vrel::u64>(ts.tv_sec) * 1'000'000'000u + static_cast<vrel::u64>(ts.tv_nsec);
}

TEST(MachTime, TimebaseIsExactNanoseconds) {
  mach_timebase_info_data_t tb{0, 0};
  EXPECT_EQ(mach_timebase_info(&tb), KERN_SUCCESS);
  EXPECT_EQ(tb.numer, 1u);
  EXPECT_EQ(tb.denom, 1u);
}

TEST(MachTime, CounterFollowsTheMonotonicClock) {
  vrel::u64 before = monotonic_ns();
  // Read between two clock readings, so it must lie within them; equality is allowed.
  vrel::u64 ticks = mach_absolute_time();
  vrel::u64 after = monotonic_ns();
  EXPECT_LE(before, ticks);
  EXPECT_LE(ticks, after);
  EXPECT_LE(ticks, mach_absolute_time());
}

}  // namespace
