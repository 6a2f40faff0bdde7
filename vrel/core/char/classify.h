// What kind of character a character is, and its case mappings: the questions users ask of
// a `char32_t`, answered from the Unicode 13.0.0 tables.
//
//   vrel::char_::is_alphabetic(U'é');          // true
//   for (char32_t c : vrel::char_::to_uppercase(U'ß')) ...   // 'S', 'S'
//
// ASCII is answered inline; everything else through the property lookups of
// "vrel/core/unicode/unicode_data.h". Nothing allocates or panics; a value that is not a
// Unicode scalar has no property.
#pragma once

#include "vrel/core/char/case.h"
#include "vrel/core/types.h"
#include "vrel/core/unicode/unicode_data.h"

namespace vrel::char_ {

constexpr bool is_ascii(char32_t c) noexcept { return c < 0x80; }

// Alphabetic.
inline bool is_alphabetic(char32_t c) noexcept {
  if (c < 0x80) return static_cast<u32>((c | 0x20) - U'a') < 26;
  return unicode::unicode_data::alphabetic::lookup(c);
}

// Lowercase.
inline bool is_lowercase(char32_t c) noexcept {
  if (c < 0x80) return static_cast<u32>(c - U'a') < 26;
  return unicode::unicode_data::lowercase::lookup(c);
}

// Uppercase.
inline bool is_uppercase(char32_t c) noexcept {
  if (c < 0x80) return static_cast<u32>(c - U'A') < 26;
  return unicode::unicode_data::uppercase::lookup(c);
}

// White_Space.
inline bool is_whitespace(char32_t c) noexcept {
  if (c < 0x80) return c == U' ' || static_cast<u32>(c - U'\t') < 5;
  return unicode::unicode_data::white_space::lookup(c);
}

// General category N: Nd, Nl or No (so also U+00BD and U+2167, not only digits).
inline bool is_numeric(char32_t c) noexcept {
  if (c < 0x80) return static_cast<u32>(c - U'0') < 10;
  return unicode::unicode_data::n::lookup(c);
}

inline bool is_alphanumeric(char32_t c) noexcept { return is_alphabetic(c) || is_numeric(c); }

// General category Cc.
constexpr bool is_control(char32_t c) noexcept { return unicode::unicode_data::cc::lookup(c); }

// Cased and Case_Ignorable (what the final-sigma rule looks at).
inline bool is_cased(char32_t c) noexcept { return unicode::unicode_data::cased::lookup(c); }
inline bool is_case_ignorable(char32_t c) noexcept { return unicode::unicode_data::case_ignorable::lookup(c); }

// Grapheme_Extend: combining marks and the like, which attach to the character before them.
inline bool is_grapheme_extended(char32_t c) noexcept {
  // (Nothing below U+0300 extends a grapheme.)
  return c >= 0x300 && unicode::unicode_data::grapheme_extend::lookup(c);
}

}  // namespace vrel::char_
