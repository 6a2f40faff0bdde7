/*
 * Forwards to the platform's thread layer, with `sleep_ms` going through `sleep`.
 */
#include "vrel/system/thread/sleep.h"

#include "vrel/system/sys/unix/thread.h"

namespace vrel::thread {

void sleep(time::Duration dur, Location loc) { sys::unix::thread::Thread::sleep(dur, loc); }

void sleep_ms(u32 ms, Location loc) {
  // The remainder is at most 999, so the nanoseconds peak at 999,000,000, which fits `u32`.
  sleep(time::Duration::new_(ms / 1000, (ms % 1000) * 1'000'000), loc);
}

void yield_now() noexcept { sys::unix::thread::Thread::yield_now(); }

}  // namespace vrel::thread
