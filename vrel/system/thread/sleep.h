// Giving up the processor: `sleep` for at least a duration, `yield_now` for a moment.
//
//   vrel::thread::sleep(vrel::time::Duration::from_millis(10));
//   vrel::thread::sleep_ms(1500);   // 1 s + 500,000,000 ns
//
// `sleep` blocks the calling thread for at least `dur` (the host may oversleep a little). A
// signal that interrupts it is handled and the sleep goes on with exactly the time that was
// left. A zero duration returns at once without asking the host. `yield_now` lets the host run
// another thread first; it may return at once.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/time/duration.h"
#include "vrel/core/types.h"

namespace vrel::thread {

VREL_API void sleep(time::Duration dur, Location loc = {});
VREL_API void sleep_ms(u32 ms, Location loc = {});
VREL_API void yield_now() noexcept;

}  // namespace vrel::thread
