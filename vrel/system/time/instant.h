// `Instant`: a reading of the monotonic clock, for measuring elapsed time.
//
//   auto start = vrel::time::Instant::now();
//   work();   vrel::time::Duration took = start.elapsed();
//
// Readings never go backwards; only their differences and their offsets by a `Duration` mean
// anything (an `Instant` is not wall-clock time and does not advance while the machine
// sleeps). `duration_since`, `elapsed` and `-` panic with "supplied instant is later than
// self" when the other reading is later; `checked_duration_since` and
// `saturating_duration_since` do not. Shifting by a `Duration` past the clock's range panics
// with "overflow when adding duration to instant" / "overflow when subtracting duration from
// instant"; `checked_add` and `checked_sub` return nothing instead. Reading the clock does not
// block.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/time/duration.h"
#include "vrel/system/sys/unix/time.h"

#include <compare>

namespace vrel::time {

class Instant {
 public:
  static Instant now() noexcept { return Instant(sys::unix::time::Instant::now()); }

  Duration duration_since(Instant earlier, Location loc = {}) const {
    return checked_duration_since(earlier).expect("supplied instant is later than self", loc);
  }
  Option<Duration> checked_duration_since(Instant earlier) const noexcept {
    return inner_.checked_sub_instant(earlier.inner_);
  }
  Duration saturating_duration_since(Instant earlier) const noexcept {
    return checked_duration_since(earlier).unwrap_or(Duration::ZERO);
  }
  // now() - self.
  Duration elapsed(Location loc = {}) const { return now().duration_since(*this, loc); }

  Option<Instant> checked_add(Duration d) const noexcept {
    return inner_.checked_add_duration(d).map([](sys::unix::time::Instant i) { return Instant(i); });
  }
  Option<Instant> checked_sub(Duration d) const noexcept {
    return inner_.checked_sub_duration(d).map([](sys::unix::time::Instant i) { return Instant(i); });
  }

  friend Instant operator+(Instant i, Duration d) {
    return i.checked_add(d).expect("overflow when adding duration to instant");
  }
  friend Instant operator-(Instant i, Duration d) {
    return i.checked_sub(d).expect("overflow when subtracting duration from instant");
  }
  friend Duration operator-(Instant a, Instant b) { return a.duration_since(b); }
  Instant& operator+=(Duration d) { return *this = *this + d; }
  Instant& operator-=(Duration d) { return *this = *this - d; }

  constexpr bool operator==(const Instant&) const = default;
  constexpr auto operator<=>(const Instant&) const = default;

  // The platform reading underneath.
  static constexpr Instant from_inner(sys::unix::time::Instant i) noexcept { return Instant(i); }
  constexpr const sys::unix::time::Instant& as_inner() const noexcept { return inner_; }

 private:
  constexpr explicit Instant(sys::unix::time::Instant i) noexcept : inner_(i) {}

  sys::unix::time::Instant inner_;
};

}  // namespace vrel::time

// `Debug`: Instant { t: <ticks> }.
template <>
struct vrel::fmt::Debug<vrel::time::Instant> {
  VREL_API static fmt::Result fmt(const time::Instant& i, fmt::Formatter& f);
};
