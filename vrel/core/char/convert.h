// Characters from 32-bit values: `from_u32` and `try_from`, and the error `CharTryFromError`.
//
//   vrel::char_::from_u32(0x41);        // Some(U'A')
//   vrel::char_::try_from(0xD800);      // Err(CharTryFromError(())): a surrogate
//
// A value is a character exactly when it is a Unicode scalar value: at most U+10FFFF and not a
// surrogate (U+D800 to U+DFFF). The error renders "converted integer out of range for `char`"
// (`description()` returns the same text) and `Debug` CharTryFromError(()).
#pragma once

#include "vrel/core/fmt/primitives.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::char_ {

// Empty: the value was not a Unicode scalar value.
class CharTryFromError {
 public:
  constexpr CharTryFromError() noexcept = default;
  VREL_API Str description() const noexcept;
  constexpr bool operator==(const CharTryFromError&) const noexcept = default;
};

constexpr bool is_scalar_value(u32 v) noexcept { return v < 0xD800 || (v > 0xDFFF && v <= 0x10FFFF); }

constexpr Option<char32_t> from_u32(u32 v) noexcept {
  if (is_scalar_value(v)) return static_cast<char32_t>(v);
  return None;
}

constexpr Result<char32_t, CharTryFromError> try_from(u32 v) noexcept {
  if (is_scalar_value(v)) return Ok(static_cast<char32_t>(v));
  return Err(CharTryFromError());
}

}  // namespace vrel::char_

namespace vrel::fmt {
template <>
struct Display<char_::CharTryFromError> {
  VREL_API static Result fmt(const char_::CharTryFromError& e, Formatter& f);
};
template <>
struct Debug<char_::CharTryFromError> {
  VREL_API static Result fmt(const char_::CharTryFromError& e, Formatter& f);
};
}  // namespace vrel::fmt
