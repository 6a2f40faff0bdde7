// The thread parker: how a thread blocks until another one wakes it (`thread::park` /
// `Thread::unpark`), built on a mutex and a condition variable.
//
//   parker.park();     // on the owning thread: returns once unparked (or spuriously)
//   parker.unpark();   // from anywhere: wakes the parked owner, or lets its next park return
//
// At most one notification is stored: any number of `unpark`s before a `park` let exactly one
// `park` return at once. `park_timeout` may return early without a notification and consumes
// a pending one. Only the owning thread parks. Panics on an impossible state ("inconsistent
// park state", "inconsistent park_timeout state", "inconsistent state in unpark") and, through
// the mutex, when the mutex was poisoned.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/time/duration.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/condvar.h"
#include "vrel/system/sync/mutex.h"

#include <atomic>

namespace vrel::sys_common::thread_parker {

class VREL_API Parker {
 public:
  // `state` values: EMPTY (nothing pending, owner not parked), PARKED (the owner waits on
  // `cvar` or is about to), NOTIFIED (an unpark is pending). Every change is sequentially
  // consistent; the mutex only closes the window between the owner announcing PARKED and
  // really waiting.
  static constexpr usize EMPTY = 0;
  static constexpr usize PARKED = 1;
  static constexpr usize NOTIFIED = 2;

  Parker();

  void park(Location loc = {}) const;
  void park_timeout(time::Duration dur, Location loc = {}) const;
  void unpark(Location loc = {}) const;

 private:
  mutable std::atomic<usize> state_{EMPTY};
  sync::Mutex<Unit> lock_;
  sync::Condvar cvar_;
};

}  // namespace vrel::sys_common::thread_parker
