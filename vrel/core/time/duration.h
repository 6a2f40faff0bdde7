// `Duration`: a span of time, as whole seconds plus nanoseconds.
//
//   auto d = vrel::time::Duration::from_millis(1500);    // 1.5s
//   d + vrel::time::Duration::new_(0, 250'000'000);      // 1.75s; `{:?}` prints "1.75s"
//
// A `Duration` is never negative and has nanosecond resolution; the nanosecond part is always
// below one second. The operators panic on overflow ("overflow when adding durations", ...,
// "divide by zero error when dividing duration by scalar"); the `checked_` forms return
// nothing instead and the `saturating_` forms clamp to `ZERO` or `MAX`. Every sleep and
// time-out of the library takes a `Duration`. It is a plain value: no heap, no clock.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/panicking.h"
#include "vrel/core/types.h"

#include <compare>
#include <concepts>
#include <limits>
#include <type_traits>

namespace vrel::time {

inline constexpr u32 NANOS_PER_SEC = 1'000'000'000;
inline constexpr u32 NANOS_PER_MILLI = 1'000'000;
inline constexpr u32 NANOS_PER_MICRO = 1'000;
inline constexpr u64 MILLIS_PER_SEC = 1'000;
inline constexpr u64 MICROS_PER_SEC = 1'000'000;

namespace time_internal {
// A duration type of the shape of `std::chrono::duration` with an integer count: `rep`,
// `period::num` / `period::den` seconds per tick, `count()` and construction from a count.
template <class D>
concept ChronoDuration = requires(const D& d) {
  typename D::rep;
  typename D::period;
  { d.count() } -> std::same_as<typename D::rep>;
  requires std::is_integral_v<typename D::rep>;
  requires D::period::num > 0 && D::period::den > 0;
  requires std::is_constructible_v<D, typename D::rep>;
};
}  // namespace time_internal

class Duration {
 public:
  // The zero span.
  constexpr Duration() noexcept : secs_(0), nanos_(0) {}

  // `secs` seconds and `nanos` nanoseconds; whole seconds in `nanos` carry into the seconds.
  // Panics with "overflow in Duration::new" when the seconds overflow.
  static constexpr Duration new_(u64 secs, u32 nanos, Location loc = {}) {
    if (nanos < NANOS_PER_SEC) return Duration(secs, nanos);
    u64 total;
    if (VREL_UNLIKELY(__builtin_add_overflow(secs, u64{nanos / NANOS_PER_SEC}, &total)))
      panicking::panic("overflow in Duration::new", loc);
    return Duration(total, nanos % NANOS_PER_SEC);
  }
  static constexpr Duration from_secs(u64 secs) noexcept { return Duration(secs, 0); }
  static constexpr Duration from_millis(u64 millis) noexcept {
    return Duration(millis / MILLIS_PER_SEC, static_cast<u32>(millis % MILLIS_PER_SEC) * NANOS_PER_MILLI);
  }
  static constexpr Duration from_micros(u64 micros) noexcept {
    return Duration(micros / MICROS_PER_SEC, static_cast<u32>(micros % MICROS_PER_SEC) * NANOS_PER_MICRO);
  }
  static constexpr Duration from_nanos(u64 nanos) noexcept {
    return Duration(nanos / NANOS_PER_SEC, static_cast<u32>(nanos % NANOS_PER_SEC));
  }

  // From a `std::chrono::duration` with an integer count (any other type of that shape
  // works too): nothing for a negative count or one beyond `MAX`; a period finer than a
  // nanosecond is truncated towards zero, as `duration_cast` does.
  template <time_internal::ChronoDuration D>
  static constexpr Option<Duration> from_chrono(const D& d) noexcept {
    using Rep = typename D::rep;
    const Rep c = d.count();
    if constexpr (std::is_signed_v<Rep>) {
      if (c < 0) return None;
    }
    constexpr u128 num = static_cast<u128>(D::period::num), den = static_cast<u128>(D::period::den);
    u128 scaled;  // the count in units of 1/den seconds
    if (__builtin_mul_overflow(static_cast<u128>(c), num, &scaled)) return None;
    const u128 secs = scaled / den;
    if (secs > u128{static_cast<u64>(-1)}) return None;
    const u128 nanos = scaled % den * NANOS_PER_SEC / den;  // (scaled % den < den < 2^63)
    return Duration(static_cast<u64>(secs), static_cast<u32>(nanos));
  }
  // To a `std::chrono::duration` with an integer count, truncated towards zero to its period
  // as `duration_cast` does; nothing when the count does not fit its type.
  template <time_internal::ChronoDuration D>
  constexpr Option<D> to_chrono() const noexcept {
    using Rep = typename D::rep;
    constexpr u128 num = static_cast<u128>(D::period::num), den = static_cast<u128>(D::period::den);
    // ticks = nanos_total * den / (num * 10^9), with nanos_total < 2^94.
    u128 top, bottom;
    if (__builtin_mul_overflow(as_nanos(), den, &top) || __builtin_mul_overflow(num, u128{NANOS_PER_SEC}, &bottom))
      return None;
    const u128 ticks = top / bottom;
    if (ticks > static_cast<u128>(std::numeric_limits<Rep>::max())) return None;
    return D(static_cast<Rep>(ticks));
  }

  static const Duration ZERO;
  static const Duration MAX;
  static const Duration SECOND;
  static const Duration MILLISECOND;
  static const Duration MICROSECOND;
  static const Duration NANOSECOND;

  constexpr bool is_zero() const noexcept { return secs_ == 0 && nanos_ == 0; }
  // Whole seconds; the fraction is in `subsec_*`.
  constexpr u64 as_secs() const noexcept { return secs_; }
  constexpr u32 subsec_millis() const noexcept { return nanos_ / NANOS_PER_MILLI; }
  constexpr u32 subsec_micros() const noexcept { return nanos_ / NANOS_PER_MICRO; }
  constexpr u32 subsec_nanos() const noexcept { return nanos_; }
  // The whole span in one unit (these never overflow: u128 holds every span).
  constexpr u128 as_millis() const noexcept { return u128{secs_} * MILLIS_PER_SEC + nanos_ / NANOS_PER_MILLI; }
  constexpr u128 as_micros() const noexcept { return u128{secs_} * MICROS_PER_SEC + nanos_ / NANOS_PER_MICRO; }
  constexpr u128 as_nanos() const noexcept { return u128{secs_} * NANOS_PER_SEC + nanos_; }
  constexpr double as_secs_f64() const noexcept {
    return static_cast<double>(secs_) + static_cast<double>(nanos_) / static_cast<double>(NANOS_PER_SEC);
  }
  constexpr float as_secs_f32() const noexcept {
    return static_cast<float>(secs_) + static_cast<float>(nanos_) / static_cast<float>(NANOS_PER_SEC);
  }

  constexpr Option<Duration> checked_add(Duration rhs) const noexcept {
    u64 secs;
    if (__builtin_add_overflow(secs_, rhs.secs_, &secs)) return None;
    u32 nanos = nanos_ + rhs.nanos_;  // below 2 * 10^9: no wrap
    if (nanos >= NANOS_PER_SEC) {
      nanos -= NANOS_PER_SEC;
      if (__builtin_add_overflow(secs, u64{1}, &secs)) return None;
    }
    return Duration(secs, nanos);
  }
  // Nothing when `rhs` is longer than this span.
  constexpr Option<Duration> checked_sub(Duration rhs) const noexcept {
    u64 secs;
    if (__builtin_sub_overflow(secs_, rhs.secs_, &secs)) return None;
    u32 nanos;
    if (nanos_ >= rhs.nanos_) {
      nanos = nanos_ - rhs.nanos_;
    } else {
      if (__builtin_sub_overflow(secs, u64{1}, &secs)) return None;
      nanos = nanos_ + NANOS_PER_SEC - rhs.nanos_;
    }
    return Duration(secs, nanos);
  }
  constexpr Option<Duration> checked_mul(u32 rhs) const noexcept {
    u64 total_nanos = u64{nanos_} * rhs;
    u64 extra_secs = total_nanos / NANOS_PER_SEC;
    u32 nanos = static_cast<u32>(total_nanos % NANOS_PER_SEC);
    u64 secs;
    if (__builtin_mul_overflow(secs_, u64{rhs}, &secs)) return None;
    if (__builtin_add_overflow(secs, extra_secs, &secs)) return None;
    return Duration(secs, nanos);
  }
  // Rounded down to whole nanoseconds; nothing for 0.
  constexpr Option<Duration> checked_div(u32 rhs) const noexcept {
    if (rhs == 0) return None;
    u64 secs = secs_ / rhs;
    u64 carry = secs_ - secs * rhs;  // below rhs, so carry * 10^9 fits
    u64 extra_nanos = carry * NANOS_PER_SEC / rhs;
    // floor(a/d) + floor(b/d) <= floor((a+b)/d) < 10^9: the sum stays a valid fraction.
    u32 nanos = static_cast<u32>(nanos_ / rhs + extra_nanos);
    return Duration(secs, nanos);
  }

  constexpr Duration saturating_add(Duration rhs) const noexcept;
  constexpr Duration saturating_sub(Duration rhs) const noexcept;
  constexpr Duration saturating_mul(u32 rhs) const noexcept;

  constexpr Duration& operator+=(Duration rhs) { return *this = *this + rhs; }
  constexpr Duration& operator-=(Duration rhs) { return *this = *this - rhs; }
  constexpr Duration& operator*=(u32 rhs) { return *this = *this * rhs; }
  constexpr Duration& operator/=(u32 rhs) { return *this = *this / rhs; }

  friend constexpr Duration operator+(Duration a, Duration b) {
    return a.checked_add(b).expect("overflow when adding durations");
  }
  // Also panics when `b` is longer than `a`.
  friend constexpr Duration operator-(Duration a, Duration b) {
    return a.checked_sub(b).expect("overflow when subtracting durations");
  }
  friend constexpr Duration operator*(Duration a, u32 m) {
    return a.checked_mul(m).expect("overflow when multiplying duration by scalar");
  }
  friend constexpr Duration operator*(u32 m, Duration a) { return a * m; }
  friend constexpr Duration operator/(Duration a, u32 d) {
    return a.checked_div(d).expect("divide by zero error when dividing duration by scalar");
  }

  // Ordered by (seconds, nanoseconds).
  constexpr bool operator==(const Duration&) const = default;
  constexpr auto operator<=>(const Duration&) const = default;

 private:
  constexpr Duration(u64 secs, u32 nanos) noexcept : secs_(secs), nanos_(nanos) {}

  u64 secs_;
  u32 nanos_;  // always below NANOS_PER_SEC
};

inline constexpr Duration Duration::ZERO{};
inline constexpr Duration Duration::MAX = Duration::new_(~u64{0}, NANOS_PER_SEC - 1);
inline constexpr Duration Duration::SECOND = Duration::from_secs(1);
inline constexpr Duration Duration::MILLISECOND = Duration::from_millis(1);
inline constexpr Duration Duration::MICROSECOND = Duration::from_micros(1);
inline constexpr Duration Duration::NANOSECOND = Duration::from_nanos(1);

constexpr Duration Duration::saturating_add(Duration rhs) const noexcept { return checked_add(rhs).unwrap_or(MAX); }
constexpr Duration Duration::saturating_sub(Duration rhs) const noexcept { return checked_sub(rhs).unwrap_or(ZERO); }
constexpr Duration Duration::saturating_mul(u32 rhs) const noexcept { return checked_mul(rhs).unwrap_or(MAX); }

}  // namespace vrel::time

// `Debug`: the span in the largest unit that keeps an integer part ("1.5s", "1.5ms", "1.5µs",
// "123ns"); a precision sets the number of fraction digits (rounded half up), `+` prefixes a
// plus sign, and width, fill and alignment are ignored.
template <>
struct vrel::fmt::Debug<vrel::time::Duration> {
  VREL_API static fmt::Result fmt(const time::Duration& d, fmt::Formatter& f);
};
