// The White_Space property, for trimming and splitting at whitespace.
#pragma once

#include "vrel/core/types.h"

namespace vrel::str_internal {

// Whether `c` has the Unicode White_Space property. (A fixed list of 25 code points; the one
// place to switch to the generated property table.)
constexpr bool is_white_space(char32_t c) noexcept {
  const u32 v = static_cast<u32>(c);
  if (v < 0x80) return v == 0x20 || (v >= 0x09 && v <= 0x0D);
  switch (v) {
    case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return v >= 0x2000 && v <= 0x200A;
  }
}

// A callable form, so that searchers can name its type.
struct IsWhiteSpace {
  constexpr bool operator()(char32_t c) const noexcept { return is_white_space(c); }
};

}  // namespace vrel::str_internal
