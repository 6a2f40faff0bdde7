// `Display` and `Debug` of the built-in value types: `bool`, the Unicode scalar `char32_t`,
// character arrays (string literals), and the formatting error itself.
//
//   vrel::fmt::write<"{} {:>3}">(sink, true, U'x');   // "true   x"
//
// `bool` pads "true"/"false" (the same for `Debug`); a `char32_t` writes itself (padded when
// options are present); `fmt::Error` renders "an error occurred when formatting an argument"
// (`Debug`: "Error").
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str_type.h"

namespace vrel::fmt {

template <>
struct Display<bool> {
  VREL_API static Result fmt(const bool& b, Formatter& f);
};
template <>
struct Debug<bool> {
  VREL_API static Result fmt(const bool& b, Formatter& f);
};
template <>
struct Display<char32_t> {
  VREL_API static Result fmt(const char32_t& c, Formatter& f);
};
template <>
struct Debug<char32_t> {
  VREL_API static Result fmt(const char32_t& c, Formatter& f);
};
template <>
struct Display<Error> {
  VREL_API static Result fmt(const Error& e, Formatter& f);
};
template <>
struct Debug<Error> {
  VREL_API static Result fmt(const Error& e, Formatter& f);
};
template <>
struct Debug<Unit> {
  VREL_API static Result fmt(const Unit& u, Formatter& f);
};

namespace fmt_internal {
// A character array as text: up to its first NUL, or the whole array without one.
template <usize N>
constexpr Str from_char_array(const char (&a)[N]) noexcept {
  usize n = 0;
  while (n < N && a[n] != '\0') ++n;
  return Str::from_raw_parts(a, n);
}
}  // namespace fmt_internal

// String literals and character arrays format as the text they hold.
template <usize N>
struct Display<char[N]> {
  static Result fmt(const char (&a)[N], Formatter& f) {
    return Display<Str>::fmt(fmt_internal::from_char_array(a), f);
  }
};
template <usize N>
struct Debug<char[N]> {
  static Result fmt(const char (&a)[N], Formatter& f) {
    return Debug<Str>::fmt(fmt_internal::from_char_array(a), f);
  }
};

}  // namespace vrel::fmt
