// The panic counts: how many panics are in progress on this thread and on all threads
// together, and the question every lock guard and destructor asks, "is this thread panicking?".
//
//   bool was = vrel::panicking::panicking();                  // at lock time
//   if (!was && vrel::panicking::panicking()) flag.set();     // at release: a panic began meanwhile
//
// A thread is panicking from the moment its panic is counted (in the panic handler, before the
// hook runs) until a catch point takes the panic over; destructors that run during unwinding
// see true. The answer costs one relaxed load of the process-wide count while no thread
// anywhere is panicking, and touches this thread's local storage only otherwise, so it is safe
// on hot paths and during thread exit (the local count has no destructor and is never torn
// down).
//
// The counts are kept by the panic handler and the catch points; nothing else changes them.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <atomic>

namespace vrel::panicking {

namespace count_internal {

// GLOBAL_PANIC_COUNT: panics in progress on all threads together, the sum of the per-thread
// counts. It only serves the fast path of `panicking`, so it is changed together with the
// calling thread's own count and read relaxed: the answer depends on this thread's own count,
// which no other thread changes. Every lock and unlock reads it, so it has a cache line to
// itself: a neighbour written by the holder of a busy lock would otherwise be pulled across
// processors by every waiter.
struct alignas(64) PanicCount {
  std::atomic<usize> value{0};
};
static_assert(sizeof(PanicCount) == 64);
VREL_API extern PanicCount GLOBAL_PANIC_COUNT;

// LOCAL_PANIC_COUNT: this thread's panics in progress (0 normal, 1 unwinding, 2 a destructor
// or hook panicked during unwinding, 3 or more a hook panicked during that).
VREL_API usize local_count() noexcept;

// Counts one more panic on this thread (both counts); returns the new local count.
VREL_API usize increase() noexcept;
// Counts one panic less on this thread: a catch point took one over. Does nothing on a thread
// whose count is already 0 (a panic raised straight through the panic runtime, without the
// handler, was never counted), so the counts can never wrap around.
VREL_API void decrease() noexcept;

// The slow half of `panicking`: some thread is panicking; is it this one?
VREL_COLD VREL_API bool local_is_nonzero() noexcept;

}  // namespace count_internal

// True while the calling thread is unwinding a panic (exposed as `thread::panicking`).
VREL_INLINE bool panicking() noexcept {
  if (VREL_LIKELY(count_internal::GLOBAL_PANIC_COUNT.value.load(std::memory_order_relaxed) == 0)) return false;
  return count_internal::local_is_nonzero();
}

}  // namespace vrel::panicking
