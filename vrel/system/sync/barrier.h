// `Barrier`: lets a fixed number of threads meet; each `wait` blocks until that many threads
// have called it, then all of them go on together.
//
//   static vrel::sync::Barrier meet(4);
//   if (meet.wait().is_leader()) report_round();   // in each of 4 threads; one of them leads
//
// The group size is fixed at creation. Every `wait` of a generation blocks until the group is
// complete; the last arrival does not block, is the generation's one leader, releases the
// others and starts the next generation, so a barrier can be used round after round. With a
// group size of 0 or 1 every call returns at once as leader. A thread that panics while
// holding the barrier's lock poisons it: later waits panic with "called `Result::unwrap()` on
// an `Err` value: \"PoisonError { inner: .. }\"". Creating one allocates its lock and condition
// variable. `Debug`: Barrier { .. } and BarrierWaitResult { is_leader: true }.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/condvar.h"
#include "vrel/system/sync/mutex.h"

namespace vrel::sync {

class BarrierWaitResult {
 public:
  constexpr explicit BarrierWaitResult(bool is_leader) noexcept : is_leader_(is_leader) {}
  constexpr bool is_leader() const noexcept { return is_leader_; }

 private:
  bool is_leader_;
};

class VREL_API Barrier {
 public:
  explicit Barrier(usize n);
  static Barrier new_(usize n) { return Barrier(n); }
  // (Only while no thread waits on it.)
  Barrier(Barrier&&) noexcept = default;
  Barrier(const Barrier&) = delete;
  Barrier& operator=(const Barrier&) = delete;

  // Blocks until `n` threads have called it in this generation.
  BarrierWaitResult wait(Location loc = {}) const;

 private:
  // `count`: threads arrived in this generation; `generation_id`: how many generations have
  // completed (wrapping).
  struct State {
    usize count;
    usize generation_id;
  };
  Mutex<State> lock_;
  Condvar cvar_;
  usize num_threads_;
};

}  // namespace vrel::sync

template <>
struct vrel::fmt::Debug<vrel::sync::Barrier> {
  VREL_API static fmt::Result fmt(const sync::Barrier& b, fmt::Formatter& f);
};
template <>
struct vrel::fmt::Debug<vrel::sync::BarrierWaitResult> {
  VREL_API static fmt::Result fmt(const sync::BarrierWaitResult& r, fmt::Formatter& f);
};
