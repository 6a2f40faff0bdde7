// `Condvar`: the platform condition variable, with the timed wait that caps absurd time-outs
// and decides "timed out" by the monotonic clock.
//
//   cv.wait(m);                                            // m held; released while blocked
//   bool woken = cv.wait_timeout(m, time::Duration::from_millis(10));
//
// Holds a `pthread_cond_t` in place, set from the platform's static initializer and used as it
// is: no attribute, no clock selection, so the platform measures time-outs against the wall
// clock. Not copyable or movable (`sync::Condvar` puts one in a heap block). Every wait is
// entered with the mutex held by the caller and returns with it held again, also after a
// time-out or a spurious wake-up; callers re-check their condition in a loop. `destroy`
// releases it once nobody waits on it.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/time/duration.h"
#include "vrel/core/types.h"
#include "vrel/system/sys/unix/mutex.h"
#include "vrel/system/sys/unix/time.h"

#include <pthread.h>

namespace vrel::sys::unix::unix_internal {

// The longest time-out a wait uses: 1,000 years of 365 days. Anything longer waits that long
// (and, like every wait, may end early).
inline constexpr time::Duration MAX_WAIT = time::Duration::from_secs(31'536'000'000);

// The latest deadline there is.
inline constexpr time::Timespec TIMESPEC_MAX{INT64_MAX, 999'999'999};

// The absolute wall-clock deadline `d` after the wall-clock reading (`sec`, `usec`): the
// sub-second parts are added first and their carry goes into the seconds; a sum that does not
// fit is `TIMESPEC_MAX`.
VREL_API time::Timespec deadline(i64 sec, i64 usec, time::Duration d) noexcept;

}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix {

class VREL_API Condvar {
 public:
  constexpr Condvar() noexcept = default;
  Condvar(const Condvar&) = delete;
  Condvar& operator=(const Condvar&) = delete;

  void notify_one() noexcept { (void)pthread_cond_signal(&inner_); }
  void notify_all() noexcept { (void)pthread_cond_broadcast(&inner_); }
  void wait(Mutex& m) noexcept { (void)pthread_cond_wait(&inner_, m.raw()); }
  // Waits at most `d` (capped at `MAX_WAIT`). True when woken (or ended early) before `d`
  // had passed on the monotonic clock, false when it timed out.
  bool wait_timeout(Mutex& m, time::Duration d) noexcept;
  void destroy() noexcept { (void)pthread_cond_destroy(&inner_); }

 private:
  pthread_cond_t inner_ = PTHREAD_COND_INITIALIZER;
};

}  // namespace vrel::sys::unix
