// Characters as digits: `to_digit`, `is_digit` and `from_digit` for radixes up to 36.
//
//   vrel::char_::to_digit(U'f', 16);   // Some(15)
//   vrel::char_::from_digit(7, 8);     // Some(U'7')
//
// Up to radix 10 only 0-9 are digits; above it a-z and A-Z follow as 10 to 35. A value that is
// not below the radix is no digit. A radix above 36 is the caller's mistake and panics ("to_digit:
// radix is too high (maximum 36)", and the same with from_digit) at the caller's position.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/types.h"

namespace vrel::char_ {

namespace char_internal {
[[noreturn]] VREL_COLD VREL_API void to_digit_radix_too_high(const Location& loc);
[[noreturn]] VREL_COLD VREL_API void from_digit_radix_too_high(const Location& loc);

// The digit value of c in a radix of at most 36, or a value >= radix when it has none.
constexpr u32 digit_value(char32_t c, u32 radix) noexcept {
  u32 d = static_cast<u32>(c) - '0';  // wraps below '0'
  if (radix > 10 && d >= 10) {
    // Folding the case maps A-Z onto a-z and nothing else onto that range.
    const u32 l = (static_cast<u32>(c) | 0x20) - 'a';
    d = l < 26 ? l + 10 : radix;
  }
  return d;
}
}  // namespace char_internal

VREL_INLINE constexpr Option<u32> to_digit(char32_t c, u32 radix, Location loc = {}) {
  if (VREL_UNLIKELY(radix > 36)) char_internal::to_digit_radix_too_high(loc);
  const u32 d = char_internal::digit_value(c, radix);
  if (d < radix) return d;
  return None;
}

VREL_INLINE constexpr bool is_digit(char32_t c, u32 radix, Location loc = {}) {
  return to_digit(c, radix, loc).is_some();
}

// The lower-case character for `num` in `radix`, or nothing when num >= radix.
VREL_INLINE constexpr Option<char32_t> from_digit(u32 num, u32 radix, Location loc = {}) {
  if (VREL_UNLIKELY(radix > 36)) char_internal::from_digit_radix_too_high(loc);
  if (num >= radix) return None;
  return static_cast<char32_t>(num < 10 ? U'0' + num : U'a' + (num - 10));
}

}  // namespace vrel::char_
