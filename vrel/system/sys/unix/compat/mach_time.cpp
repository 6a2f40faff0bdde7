#include "vrel/system/sys/unix/compat/mach_time.h"

#include <time.h>

kern_return_t mach_timebase_info(mach_timebase_info_t info) noexcept {
  info->numer = 1;
  info->denom = 1;
  return KERN_SUCCESS;
}

vrel::u64 mach_absolute_time() noexcept {
  // The host's monotonic clock stops during suspend, as the platform counter does. Reading it
  // cannot fail: the clock id is valid and the record is ours.
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<vrel::u64>(ts.tv_sec) * 1'000'000'000u + static_cast<vrel::u64>(ts.tv_nsec);
}
