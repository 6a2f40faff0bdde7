// Unicode character properties and case mappings (Unicode 13.0.0), answered from constant
// tables compiled into the library.
//
//   vrel::unicode::unicode_data::alphabetic::lookup(U'\u08BE');    // true
//   vrel::unicode::unicode_data::conversions::to_upper(U'ß');     // {'S', 'S', U+0000}
//
// Every lookup is a pure function: no allocation, no state, no locks. A value above U+10FFFF
// has none of the properties and maps to itself; a surrogate code point answers as the
// database lists it. The everyday spellings (`char_::is_alphabetic`, ...) are in
// "vrel/core/char/classify.h".
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::unicode {

// The Unicode version of the tables: major, minor, update.
struct UnicodeVersion {
  u8 major, minor, micro;
};
inline constexpr UnicodeVersion UNICODE_VERSION = {13, 0, 0};

// Up to three characters a character maps to, padded with U+0000.
struct CaseMapping {
  char32_t chars[3];
  constexpr bool operator==(const CaseMapping&) const = default;
};

namespace unicode_data {

// Alphabetic.
namespace alphabetic { VREL_API bool lookup(char32_t c) noexcept; }
// Case_Ignorable.
namespace case_ignorable { VREL_API bool lookup(char32_t c) noexcept; }
// Cased.
namespace cased { VREL_API bool lookup(char32_t c) noexcept; }
// General category Cc: below U+0020, or U+007F to U+009F.
namespace cc {
constexpr bool lookup(char32_t c) noexcept {
  u32 v = static_cast<u32>(c);
  return v < 0x20 || (v >= 0x7F && v <= 0x9F);
}
}  // namespace cc
// Grapheme_Extend.
namespace grapheme_extend { VREL_API bool lookup(char32_t c) noexcept; }
// Lowercase.
namespace lowercase { VREL_API bool lookup(char32_t c) noexcept; }
// General category N (Nd, Nl, No).
namespace n { VREL_API bool lookup(char32_t c) noexcept; }
// Uppercase.
namespace uppercase { VREL_API bool lookup(char32_t c) noexcept; }
// White_Space.
namespace white_space { VREL_API bool lookup(char32_t c) noexcept; }

namespace conversions {
// The full lower- and upper-case mappings without context: the simple mappings combined with
// the unconditional special casings. (The one conditional rule, final sigma, needs the text
// around the character; see `char_::char_internal::is_final_sigma`.) A character without a
// mapping gives {c, U+0000, U+0000}.
VREL_API CaseMapping to_lower(char32_t c) noexcept;
VREL_API CaseMapping to_upper(char32_t c) noexcept;
}  // namespace conversions

}  // namespace unicode_data
}  // namespace vrel::unicode
