#include "vrel/system/sys/unix/condvar.h"

#include <sys/time.h>
#include <time.h>

namespace vrel::sys::unix::unix_internal {

time::Timespec deadline(i64 sec, i64 usec, time::Duration d) noexcept {
  const i64 nsec = static_cast<i64>(d.subsec_nanos()) + usec * 1000;
  const i64 extra = nsec / 1'000'000'000;
  const i64 rest = nsec % 1'000'000'000;
  const i64 secs = d.as_secs() > static_cast<u64>(INT64_MAX) ? INT64_MAX : static_cast<i64>(d.as_secs());
  i64 out;
  if (__builtin_add_overflow(sec, extra, &out) || __builtin_add_overflow(out, secs, &out)) return TIMESPEC_MAX;
  return time::Timespec{out, rest};
}

}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix {

bool Condvar::wait_timeout(Mutex& m, time::Duration d) noexcept {
  if (d > unix_internal::MAX_WAIT) d = unix_internal::MAX_WAIT;
  // The platform waits for an absolute deadline; the verdict comes from the monotonic clock, so
  // that a clock change can end a wait early or late but never fakes a time-out. This host can
  // wait against the monotonic clock itself, and does: its wall clock may be slewed (seen here
  // running 0.5% fast), which would end every long wait early.
  const time::Instant start = time::Instant::now();
  ::timespec now{};
  (void)::clock_gettime(CLOCK_MONOTONIC, &now);
  const time::Timespec dl = unix_internal::deadline(now.tv_sec, now.tv_nsec / 1000, d);
  ::timespec ts{};
  ts.tv_sec = dl.tv_sec;
  ts.tv_nsec = dl.tv_nsec;
  (void)pthread_cond_clockwait(&inner_, m.raw(), CLOCK_MONOTONIC, &ts);
  return time::Instant::now().checked_sub_instant(start).unwrap_or(time::Duration::ZERO) < d;
}

}  // namespace vrel::sys::unix
