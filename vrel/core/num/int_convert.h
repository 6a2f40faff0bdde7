// Checked conversions between integer types, and their error `TryFromIntError`.
//
//   vrel::num::try_from<vrel::u8>(300);        // Err(TryFromIntError(()))
//   vrel::num::try_from<vrel::i8>(-128L);      // Ok(-128)
//
// A conversion succeeds exactly when the value is representable in the target type; the value
// is then unchanged. `TryFromIntError` renders "out of range integral type conversion
// attempted" (`description()` returns the same text) and `Debug` TryFromIntError(()).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/num/int_traits.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::num {

// Empty: the value did not fit.
class TryFromIntError {
 public:
  constexpr TryFromIntError() noexcept = default;
  VREL_API Str description() const noexcept;
  constexpr bool operator==(const TryFromIntError&) const noexcept = default;
};

// Whether v is representable as a To.
template <Integer To, Integer From>
constexpr bool fits_in(From v) noexcept {
  using TI = IntInfo<To>;
  using FI = IntInfo<From>;
  // Compared in 128 bits, which hold every value of every type of the same signedness.
  if constexpr (FI::SIGNED) {
    if constexpr (TI::SIGNED) {
      return static_cast<i128>(v) >= static_cast<i128>(TI::MIN) && static_cast<i128>(v) <= static_cast<i128>(TI::MAX);
    } else {
      return v >= 0 && static_cast<u128>(v) <= static_cast<u128>(TI::MAX);
    }
  } else {
    return static_cast<u128>(v) <= static_cast<u128>(TI::MAX);
  }
}

template <Integer To, Integer From>
constexpr Result<To, TryFromIntError> try_from(From v) noexcept {
  if (fits_in<To>(v)) return Ok(static_cast<To>(v));
  return Err(TryFromIntError());
}

}  // namespace vrel::num

namespace vrel::fmt {
template <>
struct Display<num::TryFromIntError> {
  VREL_API static Result fmt(const num::TryFromIntError& e, Formatter& f);
};
template <>
struct Debug<num::TryFromIntError> {
  VREL_API static Result fmt(const num::TryFromIntError& e, Formatter& f);
};
}  // namespace vrel::fmt
