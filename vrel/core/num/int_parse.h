// Integers from text: `from_str_radix` in any radix from 2 to 36, and `FromStr` (radix 10) of
// every integer type.
//
//   vrel::num::from_str_radix<vrel::i32>("-7f", 16);   // Ok(-127)
//   vrel::Str("300").parse<vrel::u8>();                 // Err(ParseIntError { kind: PosOverflow })
//
// Accepted: an optional sign (`+`, or `-` for signed types only) and at least one digit of the
// radix (0-9, then a-z or A-Z for 10 to 35). Nothing else: no spaces, underscores or radix
// prefixes; leading zeros are fine. The first failure in byte order is the one reported, so
// "99999999999x" as `i32` overflows while "1x99999999999" has an invalid digit. The most
// negative value of each type parses. A radix outside 2..=36 is the caller's mistake and
// panics with "from_str_radix_int: must lie in the range `[2, 36]` - found <radix>" at the
// caller's position, before the text is looked at. Nothing allocates.
#pragma once

#include "vrel/core/fmt/num.h"
#include "vrel/core/macros.h"
#include "vrel/core/num/int_error.h"
#include "vrel/core/num/int_traits.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/str/from_str.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::num {

namespace num_internal {
[[noreturn]] VREL_COLD VREL_API void radix_out_of_range(u32 radix, const Location& loc);
// The parsers proper, one per type (instantiated in the library). `parse_radix` takes a radix
// already checked to lie in 2..=36.
template <Integer T>
VREL_API Result<T, ParseIntError> parse_radix(Str src, u32 radix) noexcept;
template <Integer T>
VREL_API Result<T, ParseIntError> parse_decimal(Str src) noexcept;
}  // namespace num_internal

template <Integer T>
VREL_INLINE Result<T, ParseIntError> from_str_radix(Str src, u32 radix, Location loc = {}) {
  if (VREL_UNLIKELY(radix < 2 || radix > 36)) num_internal::radix_out_of_range(radix, loc);
  if (__builtin_constant_p(radix) && radix == 10) return num_internal::parse_decimal<T>(src);
  return num_internal::parse_radix<T>(src, radix);
}

}  // namespace vrel::num

namespace vrel {
template <num::Integer T>
struct FromStr<T> {
  using Err = num::ParseIntError;
  static Result<T, num::ParseIntError> from_str(Str s) noexcept { return num::num_internal::parse_decimal<T>(s); }
};
}  // namespace vrel
