/*
 * Blocks arriving threads on one condition variable until the group is full, then opens the next
 * round. The count and generation are touched only under the lock.
 */
#include "vrel/system/sync/barrier.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/primitives.h"

namespace vrel::sync {

Barrier::Barrier(usize n) : lock_(State{0, 0}), cvar_(), num_threads_(n) {}

BarrierWaitResult Barrier::wait(Location loc) const {
  MutexGuard<State> guard = lock_.lock().unwrap(loc);
  // Kept because the last arrival resets `count` to 0: a late waker would otherwise see an
  // unfilled group and sleep again.
  const usize local_gen = guard->generation_id;
  guard->count += 1;
  // With a group of 3, arrivals 1 and 2 wait here; the third makes 3 < 3 false and leads.
  if (guard->count < num_threads_) {
    // A wake-up that finds this generation still open is spurious.
    while (local_gen == guard->generation_id && guard->count < num_threads_) guard = cvar_.wait(std::move(guard), loc).unwrap(loc);
    return BarrierWaitResult(false);
  }
  guard->count = 0;
  guard->generation_id = guard->generation_id + 1;  // (wraps)
  cvar_.notify_all();
  return BarrierWaitResult(true);
}

}  // namespace vrel::sync

vrel::fmt::Result vrel::fmt::Debug<vrel::sync::Barrier>::fmt(const sync::Barrier&, fmt::Formatter& f) {
  return f.write_str("Barrier { .. }");
}

vrel::fmt::Result vrel::fmt::Debug<vrel::sync::BarrierWaitResult>::fmt(const sync::BarrierWaitResult& r,
                                                                       fmt::Formatter& f) {
  const bool leader = r.is_leader();
  return f.debug_struct("BarrierWaitResult").field("is_leader", leader).finish();
}
