// Text to `float` and `double`: `FromStr`, its error `ParseFloatError`, and the pieces the
// conversion is built from.
//
//   vrel::Result<double, vrel::num::ParseFloatError> r = vrel::Str("2.5e-3").parse<double>();
//   vrel::Str("-inf").parse<float>();   // Ok(-infinity)
//
// Accepted: an optional + or -, then a decimal literal (digits with an optional point, at least
// one digit, an optional exponent e/E with optional sign and digits), or one of the words
// inf, infinity, nan in any ASCII case. No whitespace. The result is the correctly rounded
// value (round half to even) however many digits the text has; out-of-range values become
// infinity or zero, with the sign kept. An empty text is `Empty`, anything else that does
// not match is `Invalid`. Nothing allocates.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/num/dec2flt/parse.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/from_str.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::num {

// Byte values are fixed: 0 Empty, 1 Invalid.
enum class FloatErrorKind : u8 { Empty = 0, Invalid = 1 };

class ParseFloatError {
 public:
  constexpr explicit ParseFloatError(FloatErrorKind kind) noexcept : kind_(kind) {}

  constexpr FloatErrorKind kind() const noexcept { return kind_; }
  // "cannot parse float from empty string" or "invalid float literal".
  VREL_API Str description() const noexcept;
  constexpr bool operator==(const ParseFloatError&) const noexcept = default;

 private:
  FloatErrorKind kind_;
};

static_assert(sizeof(ParseFloatError) == 1);

namespace dec2flt {

VREL_API ParseFloatError pfe_empty() noexcept;
VREL_API ParseFloatError pfe_invalid() noexcept;

struct SignedText {
  parse::Sign sign;
  Slice<u8> rest;
};
// The leading + or - (one at most) and the text after it; `s` must not be empty.
VREL_API SignedText extract_sign(Slice<u8> s) noexcept;

// An upper bound on the decimal size of the exact algorithms' intermediate values, where `e`
// is the exponent once the point has moved behind the last digit.
VREL_API u64 bound_intermediate_digits(const parse::Decimal& d, i64 e) noexcept;

// The conversion itself (what `FromStr` runs).
VREL_API vrel::Result<float, ParseFloatError> dec2flt_f32(Str s) noexcept;
VREL_API vrel::Result<double, ParseFloatError> dec2flt_f64(Str s) noexcept;

}  // namespace dec2flt
}  // namespace vrel::num

namespace vrel {
template <>
struct FromStr<float> {
  static vrel::Result<float, num::ParseFloatError> from_str(Str s) noexcept { return num::dec2flt::dec2flt_f32(s); }
};
template <>
struct FromStr<double> {
  static vrel::Result<double, num::ParseFloatError> from_str(Str s) noexcept { return num::dec2flt::dec2flt_f64(s); }
};
}  // namespace vrel

template <>
struct vrel::fmt::Display<vrel::num::ParseFloatError> {
  VREL_API static fmt::Result fmt(const num::ParseFloatError& e, fmt::Formatter& f);
};
template <>
struct vrel::fmt::Debug<vrel::num::ParseFloatError> {
  VREL_API static fmt::Result fmt(const num::ParseFloatError& e, fmt::Formatter& f);
};
template <>
struct vrel::fmt::Debug<vrel::num::FloatErrorKind> {
  VREL_API static fmt::Result fmt(const num::FloatErrorKind& k, fmt::Formatter& f);
};
