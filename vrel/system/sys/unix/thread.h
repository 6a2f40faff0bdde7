// The platform's threads: the stack guard range of the calling thread.
//
//   Option<Guard> g = vrel::sys::unix::thread::guard::init();   // main thread, once, at start-up
//   Option<Guard> g = vrel::sys::unix::thread::guard::current(); // at the start of a spawned thread
//
// A `Guard` is the address range [start, end) of the inaccessible page(s) just below a
// thread's stack: a fault there is a stack overflow. `init` maps and protects one page at the
// lowest address of the main thread's stack and records the page size for `current`; it
// panics with "assertion failed: page_size != 0", "failed to allocate a guard page" or "failed
// to protect the guard page". `current` maps nothing: spawned threads' stacks come with the
// host's own guard page below them, which is what it reports. Both return nothing when the
// host cannot tell where the stack is.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/types.h"

#include <atomic>

namespace vrel::sys::unix::thread::guard {

struct Guard {
  usize start;
  usize end;

  constexpr bool contains(usize addr) const noexcept { return start <= addr && addr < end; }
  constexpr bool operator==(const Guard&) const noexcept = default;
};

// PAGE_SIZE: set once by `init` from sysconf(_SC_PAGESIZE); 0 before that.
VREL_API extern std::atomic<usize> PAGE_SIZE;

VREL_API Option<Guard> init(Location loc = {});
VREL_API Option<Guard> current() noexcept;

}  // namespace vrel::sys::unix::thread::guard
