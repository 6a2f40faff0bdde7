#include "vrel/system/sys/unix/time.h"

#include "vrel/system/io/error.h"

#include "vrel/core/fmt/num.h"
#include "vrel/core/panicking.h"
#include "vrel/system/sys/unix/compat/mach_time.h"

#include <cerrno>
#include <sys/time.h>
#include <time.h>

// ---------------------------------------------------------------------------------------------
// Timebase and tick conversions

namespace vrel::sys::unix::unix_internal {

using vrel::time::Duration;
using vrel::time::NANOS_PER_SEC;

std::atomic<u64> INFO_BITS{0};

namespace {
VREL_COLD Timebase timebase_slow() noexcept {
  mach_timebase_info_data_t raw{0, 0};
  (void)mach_timebase_info(&raw);
  INFO_BITS.store((u64{raw.denom} << 32) | raw.numer, std::memory_order_relaxed);
  return Timebase{raw.numer, raw.denom};
}

[[noreturn]] VREL_COLD void divide_by_zero() {
  panicking::panic("attempt to divide by zero", Location{});
}
}  // namespace

Timebase timebase() noexcept {
  u64 bits = INFO_BITS.load(std::memory_order_relaxed);
  if (VREL_LIKELY(bits != 0)) return Timebase{static_cast<u32>(bits), static_cast<u32>(bits >> 32)};
  return timebase_slow();
}

Option<u64> mul_div_u64(u64 value, u64 numer, u64 denom) {
  if (VREL_UNLIKELY(denom == 0)) divide_by_zero();
  u64 q = value / denom;
  u64 r = value % denom;
  // r < denom: with a 32-bit timebase, r * numer cannot overflow; q * numer can, for spans the
  // result cannot hold.
  u64 whole, part = r * numer / denom, out;
  if (__builtin_mul_overflow(q, numer, &whole) || __builtin_add_overflow(whole, part, &out)) return None;
  return out;
}

namespace {
// The general conversion, in 128 bits so that no tick difference wraps: 2^64 ticks times a
// 32-bit numerator still fits, and its seconds fit 64 bits for any timebase with numer / denom
// below 10^9 (every real one; the largest is a few dozen).
VREL_COLD Duration duration_from_ticks_wide(u64 ticks, Timebase tb) {
  u128 ns = u128{ticks / tb.denom} * tb.numer + u128{ticks % tb.denom} * tb.numer / tb.denom;
  u128 secs = ns / NANOS_PER_SEC;
  if (VREL_UNLIKELY(secs > ~u64{0})) return Duration::MAX;
  return Duration::new_(static_cast<u64>(secs), static_cast<u32>(ns % NANOS_PER_SEC));
}
}  // namespace

Duration duration_from_ticks(u64 ticks, Timebase tb) {
  if (VREL_UNLIKELY(tb.denom == 0)) divide_by_zero();
  // A timebase of whole nanoseconds (this host's, and x86 macOS's) needs no arithmetic.
  if (VREL_LIKELY(tb.numer == tb.denom)) return Duration::from_nanos(ticks);
  Option<u64> ns = mul_div_u64(ticks, tb.numer, tb.denom);
  if (VREL_LIKELY(ns.is_some())) return Duration::from_nanos(*ns);
  return duration_from_ticks_wide(ticks, tb);
}

Option<u64> ticks_from_duration(const Duration& d, Timebase tb) {
  u64 nanos;
  if (__builtin_mul_overflow(d.as_secs(), u64{NANOS_PER_SEC}, &nanos) ||
      __builtin_add_overflow(nanos, u64{d.subsec_nanos()}, &nanos))
    return None;
  if (VREL_UNLIKELY(tb.numer == 0)) divide_by_zero();
  return mul_div_u64(nanos, tb.denom, tb.numer);
}

void unwrap_os_error(int code, const Location& loc) {
  const io::Error err = io::Error::from_raw_os_error(code);
  result::unwrap_failed(result_internal::UNWRAP_ERR, &err, &fmt::erased<fmt::Debug, io::Error>, loc);
}

}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix::time {

using vrel::time::NANOS_PER_SEC;

// ---------------------------------------------------------------------------------------------
// Instant

Instant Instant::now() noexcept {
  // The counter is monotonic: no clamping against earlier readings.
  return Instant{mach_absolute_time()};
}

Option<Duration> Instant::checked_sub_instant(const Instant& other) const noexcept {
  if (other.t > t) return None;
  return unix_internal::duration_from_ticks(t - other.t, unix_internal::timebase());
}

Option<Instant> Instant::checked_add_duration(const Duration& d) const noexcept {
  Option<u64> ticks = unix_internal::ticks_from_duration(d, unix_internal::timebase());
  u64 out;
  if (!ticks || __builtin_add_overflow(t, *ticks, &out)) return None;
  return Instant{out};
}

Option<Instant> Instant::checked_sub_duration(const Duration& d) const noexcept {
  Option<u64> ticks = unix_internal::ticks_from_duration(d, unix_internal::timebase());
  u64 out;
  if (!ticks || __builtin_sub_overflow(t, *ticks, &out)) return None;
  return Instant{out};
}

// ---------------------------------------------------------------------------------------------
// Timespec and SystemTime

Result<Duration, Duration> Timespec::sub_timespec(const Timespec& other) const noexcept {
  if (*this < other) {
    Result<Duration, Duration> flipped = other.sub_timespec(*this);
    return Err(flipped.unwrap_unchecked());
  }
  // The true difference lies in [0, 2^64): the wrapping subtraction of the two's-complement
  // seconds gives it exactly, even across the whole i64 range.
  u64 secs = static_cast<u64>(tv_sec) - static_cast<u64>(other.tv_sec);
  if (tv_nsec >= other.tv_nsec) return Ok(Duration::new_(secs, static_cast<u32>(tv_nsec - other.tv_nsec)));
  // Borrowing is safe: equal seconds would have needed tv_nsec >= other.tv_nsec.
  return Ok(Duration::new_(secs - 1, static_cast<u32>(tv_nsec + NANOS_PER_SEC - other.tv_nsec)));
}

Option<Timespec> Timespec::checked_add_duration(const Duration& d) const noexcept {
  i64 secs;
  if (d.as_secs() > static_cast<u64>(INT64_MAX) ||
      __builtin_add_overflow(tv_sec, static_cast<i64>(d.as_secs()), &secs))
    return None;
  i64 nsec = tv_nsec + static_cast<i64>(d.subsec_nanos());
  if (nsec >= NANOS_PER_SEC) {
    nsec -= NANOS_PER_SEC;
    if (__builtin_add_overflow(secs, i64{1}, &secs)) return None;
  }
  return Timespec{secs, nsec};
}

Option<Timespec> Timespec::checked_sub_duration(const Duration& d) const noexcept {
  i64 secs;
  if (d.as_secs() > static_cast<u64>(INT64_MAX) ||
      __builtin_sub_overflow(tv_sec, static_cast<i64>(d.as_secs()), &secs))
    return None;
  i64 nsec = tv_nsec - static_cast<i64>(d.subsec_nanos());
  if (nsec < 0) {
    nsec += NANOS_PER_SEC;
    if (__builtin_sub_overflow(secs, i64{1}, &secs)) return None;
  }
  return Timespec{secs, nsec};
}

namespace {
// Seconds and a count of `unit`-long ticks (microseconds or nanoseconds) as a normalised pair.
// The host's own records are always normalised; one built by hand may not be, and its
// fraction must not break the ordering or the differences.
Timespec normalise(i64 secs, i64 frac, i64 per_sec, i64 ns_per_unit) noexcept {
  i64 carry = frac / per_sec;
  i64 rest = frac % per_sec;
  if (rest < 0) {
    rest += per_sec;
    carry -= 1;
  }
  i64 out;
  if (__builtin_add_overflow(secs, carry, &out)) {
    return carry > 0 ? Timespec{INT64_MAX, NANOS_PER_SEC - 1} : Timespec{INT64_MIN, 0};
  }
  return Timespec{out, rest * ns_per_unit};
}
}  // namespace

SystemTime SystemTime::from_timeval(const ::timeval& tv) noexcept {
  return SystemTime{normalise(tv.tv_sec, tv.tv_usec, 1'000'000, 1'000)};
}

SystemTime SystemTime::from_timespec(const ::timespec& ts) noexcept {
  return SystemTime{normalise(ts.tv_sec, ts.tv_nsec, NANOS_PER_SEC, 1)};
}

SystemTime SystemTime::now() {
  ::timeval tv{};
  if (VREL_UNLIKELY(::gettimeofday(&tv, nullptr) != 0)) unix_internal::unwrap_os_error(errno, Location{});
  return SystemTime{Timespec{tv.tv_sec, static_cast<i64>(tv.tv_usec) * 1'000}};
}

}  // namespace vrel::sys::unix::time
