// `SystemTime`: wall-clock time, as a distance from the Unix epoch; and `SystemTimeError`.
//
//   auto now = vrel::time::SystemTime::now();
//   auto since = now.duration_since(vrel::time::UNIX_EPOCH);   // Ok(span) or Err(SystemTimeError)
//
// The wall clock can be set backwards, so differences are results: `duration_since` and
// `elapsed` give a `SystemTimeError` carrying the distance when the "earlier" time is in fact
// later. Shifting by a `Duration` past the representable range (i64 seconds) panics with
// "overflow when adding duration to instant" / "overflow when subtracting duration from
// instant"; `checked_add` and `checked_sub` return nothing instead. `now` panics as an
// unwrapped error only if the platform clock cannot be read. Nothing here blocks.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str.h"
#include "vrel/core/time/duration.h"
#include "vrel/system/sys/unix/time.h"

#include <compare>

struct timeval;
struct timespec;

namespace vrel::time {

// The "earlier" time was later, by `duration()`.
class SystemTimeError {
 public:
  constexpr explicit SystemTimeError(Duration d) noexcept : d_(d) {}
  constexpr Duration duration() const noexcept { return d_; }
  // "other time was not earlier than self".
  static constexpr Str description() noexcept { return "other time was not earlier than self"; }
  constexpr bool operator==(const SystemTimeError&) const = default;

 private:
  Duration d_;
};

class SystemTime {
 public:
  static const SystemTime UNIX_EPOCH;

  static SystemTime now() { return SystemTime(sys::unix::time::SystemTime::now()); }
  // From the platform records (a `timeval` counts microseconds).
  static SystemTime from_timeval(const ::timeval& tv) noexcept {
    return SystemTime(sys::unix::time::SystemTime::from_timeval(tv));
  }
  static SystemTime from_timespec(const ::timespec& ts) noexcept {
    return SystemTime(sys::unix::time::SystemTime::from_timespec(ts));
  }

  Result<Duration, SystemTimeError> duration_since(SystemTime earlier) const noexcept {
    Result<Duration, Duration> r = inner_.sub_time(earlier.inner_);
    if (r.is_ok()) return Ok(r.unwrap_unchecked());
    return Err(SystemTimeError(r.unwrap_err_unchecked()));
  }
  // now().duration_since(self).
  Result<Duration, SystemTimeError> elapsed() const { return now().duration_since(*this); }

  Option<SystemTime> checked_add(Duration d) const noexcept {
    return inner_.checked_add_duration(d).map([](sys::unix::time::SystemTime t) { return SystemTime(t); });
  }
  Option<SystemTime> checked_sub(Duration d) const noexcept {
    return inner_.checked_sub_duration(d).map([](sys::unix::time::SystemTime t) { return SystemTime(t); });
  }

  friend SystemTime operator+(SystemTime t, Duration d) {
    return t.checked_add(d).expect("overflow when adding duration to instant");
  }
  friend SystemTime operator-(SystemTime t, Duration d) {
    return t.checked_sub(d).expect("overflow when subtracting duration from instant");
  }
  SystemTime& operator+=(Duration d) { return *this = *this + d; }
  SystemTime& operator-=(Duration d) { return *this = *this - d; }

  constexpr bool operator==(const SystemTime&) const = default;
  constexpr auto operator<=>(const SystemTime&) const = default;

  // The platform time underneath.
  static constexpr SystemTime from_inner(sys::unix::time::SystemTime t) noexcept { return SystemTime(t); }
  constexpr const sys::unix::time::SystemTime& as_inner() const noexcept { return inner_; }

 private:
  constexpr explicit SystemTime(sys::unix::time::SystemTime t) noexcept : inner_(t) {}

  sys::unix::time::SystemTime inner_;
};

inline constexpr SystemTime SystemTime::UNIX_EPOCH = SystemTime::from_inner(sys::unix::time::SystemTime::unix_epoch());
// 1970-01-01 00:00:00 UTC.
inline constexpr SystemTime UNIX_EPOCH = SystemTime::UNIX_EPOCH;

}  // namespace vrel::time

// `Debug`: SystemTime { tv_sec: .., tv_nsec: .. }.
template <>
struct vrel::fmt::Debug<vrel::time::SystemTime> {
  VREL_API static fmt::Result fmt(const time::SystemTime& t, fmt::Formatter& f);
};
// `Display`: "second time provided was later than self" (width and fill do not apply).
template <>
struct vrel::fmt::Display<vrel::time::SystemTimeError> {
  VREL_API static fmt::Result fmt(const time::SystemTimeError& e, fmt::Formatter& f);
};
// `Debug`: SystemTimeError(<duration>).
template <>
struct vrel::fmt::Debug<vrel::time::SystemTimeError> {
  VREL_API static fmt::Result fmt(const time::SystemTimeError& e, fmt::Formatter& f);
};
