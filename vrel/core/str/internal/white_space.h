// The White_Space property, for trimming and splitting at whitespace.
#pragma once

#include "vrel/core/types.h"
#include "vrel/core/unicode/unicode_data.h"

namespace vrel::str_internal {

// Whether `c` has the Unicode White_Space property. ASCII is answered here (tab to carriage
// return, and space); nothing else below U+0085 has it; the rest goes to the property table.
inline bool is_white_space(char32_t c) noexcept {
  const u32 v = static_cast<u32>(c);
  if (v < 0x80) return v == 0x20 || (v >= 0x09 && v <= 0x0D);
  if (v < 0x85) return false;
  return unicode::unicode_data::white_space::lookup(c);
}

// A callable form, so that searchers can name its type.
struct IsWhiteSpace {
  bool operator()(char32_t c) const noexcept { return is_white_space(c); }
};

// ASCII whitespace: space, tab, line feed, form feed and carriage return (not the vertical
// tab, which White_Space includes).
struct IsAsciiWhitespace {
  bool operator()(char32_t c) const noexcept { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\f' || c == U'\r'; }
};

}  // namespace vrel::str_internal
