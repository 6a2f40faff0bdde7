// The platform clocks behind `time::Instant` and `time::SystemTime`.
//
//   auto t = vrel::sys::unix::time::Instant::now();            // ticks of the platform counter
//   auto w = vrel::sys::unix::time::SystemTime::now();         // seconds and nanoseconds since 1970
//
// `Instant` counts ticks of `mach_absolute_time`; ticks become nanoseconds through the timebase
// of `mach_timebase_info`, fetched on first use and cached in `INFO_BITS`. `SystemTime` holds a
// `Timespec` read from `gettimeofday`. Arithmetic reports overflow as nothing; the portable
// layer turns that into its panics. Reading a clock does not block.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/time/duration.h"
#include "vrel/core/types.h"

#include <atomic>
#include <compare>

struct timeval;
struct timespec;

namespace vrel::sys::unix::time {

using vrel::time::Duration;

// A point of wall-clock time: seconds since the Unix epoch (negative before it) and the
// nanoseconds within that second, always in [0, 10^9). Ordered by (tv_sec, tv_nsec).
struct Timespec {
  i64 tv_sec;
  i64 tv_nsec;

  static constexpr Timespec zero() noexcept { return Timespec{0, 0}; }

  // self - other: the distance as success when other <= self, else the distance other - self
  // as the error.
  VREL_API Result<Duration, Duration> sub_timespec(const Timespec& other) const noexcept;
  VREL_API Option<Timespec> checked_add_duration(const Duration& d) const noexcept;
  VREL_API Option<Timespec> checked_sub_duration(const Duration& d) const noexcept;

  constexpr bool operator==(const Timespec&) const = default;
  constexpr auto operator<=>(const Timespec&) const = default;
};

class Instant {
 public:
  // The ticks of the platform counter (only differences and offsets mean anything).
  u64 t;

  VREL_API static Instant now() noexcept;
  // self - other, or nothing when other is later.
  VREL_API Option<Duration> checked_sub_instant(const Instant& other) const noexcept;
  VREL_API Option<Instant> checked_add_duration(const Duration& d) const noexcept;
  VREL_API Option<Instant> checked_sub_duration(const Duration& d) const noexcept;

  constexpr bool operator==(const Instant&) const = default;
  constexpr auto operator<=>(const Instant&) const = default;
};

class SystemTime {
 public:
  Timespec t;

  static constexpr SystemTime unix_epoch() noexcept { return SystemTime{Timespec::zero()}; }
  // Panics as an unwrapped error when the clock cannot be read.
  VREL_API static SystemTime now();
  // The record's fields as they stand, normalised so that the nanoseconds lie in [0, 10^9)
  // (a record whose seconds cannot absorb that carry saturates at the ends of the range).
  VREL_API static SystemTime from_timeval(const ::timeval& tv) noexcept;
  VREL_API static SystemTime from_timespec(const ::timespec& ts) noexcept;

  Result<Duration, Duration> sub_time(const SystemTime& other) const noexcept { return t.sub_timespec(other.t); }
  Option<SystemTime> checked_add_duration(const Duration& d) const noexcept {
    return t.checked_add_duration(d).map([](Timespec r) { return SystemTime{r}; });
  }
  Option<SystemTime> checked_sub_duration(const Duration& d) const noexcept {
    return t.checked_sub_duration(d).map([](Timespec r) { return SystemTime{r}; });
  }

  constexpr bool operator==(const SystemTime&) const = default;
  constexpr auto operator<=>(const SystemTime&) const = default;
};

}  // namespace vrel::sys::unix::time

namespace vrel::sys::unix::unix_internal {

// ticks * numer / denom = nanoseconds.
struct Timebase {
  u32 numer;
  u32 denom;
};

// The cached timebase: 0 until fetched, then (denom << 32) | numer. A fetched value is never 0
// because denom is never 0. Relaxed loads and stores on the one word; threads that race to
// fetch store the same value.
extern std::atomic<u64> INFO_BITS;

// The timebase, fetched on first use.
Timebase timebase() noexcept;

// value * numer / denom without the intermediate product: (value div denom) * numer +
// (value mod denom) * numer div denom; nothing when the result does not fit. Panics with
// "attempt to divide by zero" for denom 0.
Option<u64> mul_div_u64(u64 value, u64 numer, u64 denom);
// A tick difference as a span under `tb`.
time::Duration duration_from_ticks(u64 ticks, Timebase tb);
// A span as ticks under `tb`, or nothing when its nanoseconds do not fit 64 bits.
Option<u64> ticks_from_duration(const time::Duration& d, Timebase tb);

// Panics as unwrapping a failed platform call: "called `Result::unwrap()` on an `Err` value: "
// and the error. (Until the I/O error type exists the error renders as its raw number.)
[[noreturn]] VREL_COLD void unwrap_os_error(int code, const Location& loc);

}  // namespace vrel::sys::unix::unix_internal
