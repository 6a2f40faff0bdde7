// A character from text (`FromStr<char32_t>`), and its error `ParseCharError`.
//
//   vrel::Str("é").parse<char32_t>();   // Ok(U'é')
//   vrel::Str("ab").parse<char32_t>();  // Err(ParseCharError { kind: TooManyChars })
//
// The text must hold exactly one character (of any encoded length). The error renders "cannot
// parse char from empty string" or "too many characters in string"; `description()` returns
// the same text.
#pragma once

#include "vrel/core/fmt/primitives.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/str/from_str.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::char_ {

// One byte, values fixed: 0 EmptyString, 1 TooManyChars.
enum class CharErrorKind : u8 { EmptyString = 0, TooManyChars = 1 };

class ParseCharError {
 public:
  constexpr explicit ParseCharError(CharErrorKind kind) noexcept : kind_(kind) {}
  constexpr CharErrorKind kind() const noexcept { return kind_; }
  VREL_API Str description() const noexcept;
  constexpr bool operator==(const ParseCharError&) const noexcept = default;

 private:
  CharErrorKind kind_;
};

static_assert(sizeof(ParseCharError) == 1);

}  // namespace vrel::char_

namespace vrel {
template <>
struct FromStr<char32_t> {
  using Err = char_::ParseCharError;
  VREL_API static Result<char32_t, char_::ParseCharError> from_str(Str s) noexcept;
};
}  // namespace vrel

namespace vrel::fmt {
template <>
struct Display<char_::ParseCharError> {
  VREL_API static Result fmt(const char_::ParseCharError& e, Formatter& f);
};
template <>
struct Debug<char_::ParseCharError> {
  VREL_API static Result fmt(const char_::ParseCharError& e, Formatter& f);
};
// The bare name: "EmptyString" or "TooManyChars".
template <>
struct Debug<char_::CharErrorKind> {
  VREL_API static Result fmt(const char_::CharErrorKind& k, Formatter& f);
};
}  // namespace vrel::fmt
