// Whether the calling thread is panicking: the question every lock guard asks when it is taken
// and when it is released, so that a guard released by unwinding marks its lock poisoned.
//
//   bool was = vrel::panicking::panicking();   // at lock time
//   if (!was && vrel::panicking::panicking()) flag.set();   // at release: a panic began meanwhile
//
// A thread is panicking from the moment its panic is counted until a catch point takes the
// panic over; destructors that run during unwinding see true. The answer costs one relaxed
// load of the process-wide count while no thread anywhere is panicking, and touches this
// thread's local storage only otherwise, so it is safe on hot paths and during thread exit.
//
// The counts are kept by the panic handler. Until it keeps them, nothing in the library raises
// them and `panicking` is false; tests that need a panicking thread raise this thread's count
// through `count_internal::increase` / `decrease` around a panic they raise themselves.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <atomic>

namespace vrel::panicking {

namespace count_internal {

// Panics in progress on all threads together (the sum of the per-thread counts). Changed only
// together with a thread's own count; read relaxed, because a thread's own count, which is
// what the answer depends on, is only ever changed by that thread. Every lock and unlock reads
// it, so it has a cache line to itself: a neighbour written by the holder of a busy lock
// would otherwise be pulled across processors by every waiter.
struct alignas(64) PanicCount {
  std::atomic<usize> value{0};
};
static_assert(sizeof(PanicCount) == 64);
VREL_API extern PanicCount GLOBAL_PANIC_COUNT;

// This thread's count of panics in progress.
VREL_API usize local_count() noexcept;

// Counts one more panic on this thread (both counts); returns the new local count.
VREL_API usize increase() noexcept;
// Counts one panic less on this thread: the catch point took it over.
VREL_API void decrease() noexcept;

// The slow half of `panicking`: some thread is panicking; is it this one?
VREL_COLD VREL_API bool local_is_nonzero() noexcept;

}  // namespace count_internal

// True while the calling thread is unwinding a panic.
VREL_INLINE bool panicking() noexcept {
  if (VREL_LIKELY(count_internal::GLOBAL_PANIC_COUNT.value.load(std::memory_order_relaxed) == 0)) return false;
  return count_internal::local_is_nonzero();
}

}  // namespace vrel::panicking
