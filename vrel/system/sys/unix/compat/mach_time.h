// The platform tick counter and its timebase, for hosts that lack them.
//
//   mach_timebase_info_data_t tb;  mach_timebase_info(&tb);
//   uint64_t ns = mach_absolute_time() * tb.numer / tb.denom;
//
// The counter is monotonic and does not advance while the machine sleeps. Here a tick is one
// nanosecond of the host's monotonic clock, so the timebase is 1/1 and every conversion is
// exact. Neither call fails or blocks.
#pragma once

#include "vrel/core/types.h"

extern "C" {

typedef int kern_return_t;
enum : kern_return_t { KERN_SUCCESS = 0 };

// ticks * numer / denom = nanoseconds.
struct mach_timebase_info_data_t {
  vrel::u32 numer;
  vrel::u32 denom;
};
typedef mach_timebase_info_data_t* mach_timebase_info_t;

kern_return_t mach_timebase_info(mach_timebase_info_t info) noexcept;
vrel::u64 mach_absolute_time() noexcept;

}
