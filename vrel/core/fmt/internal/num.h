// The building blocks behind the integer renderings of "vrel/core/fmt/num.h", exposed for the
// library's own tests. Nothing here is for callers.
//
// Buffers are stack arrays filled right to left: decimal 39 bytes (the 39 digits of the
// largest 128-bit value), radix forms 128 bytes (128 binary digits), the exponent mantissa
// 40 bytes (39 digits and a point), the exponent text 3 bytes ("e"/"E" and up to two digits).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/num/int_traits.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::fmt::fmt_internal {

inline constexpr usize DEC_BUF_LEN = 39;
inline constexpr usize RADIX_BUF_LEN = 128;
inline constexpr usize EXP_MANTISSA_BUF_LEN = 40;

// The two-digit table: the ASCII pairs "00", "01", ..., "99"; the pair of v starts at 2·v.
struct DigitPairs {
  char bytes[200];
};
consteval DigitPairs make_digit_pairs() {
  DigitPairs t{};
  for (int v = 0; v < 100; ++v) {
    t.bytes[2 * v] = static_cast<char>('0' + v / 10);
    t.bytes[2 * v + 1] = static_cast<char>('0' + v % 10);
  }
  return t;
}
inline constexpr DigitPairs DEC_DIGITS_LUT = make_digit_pairs();

// Out-of-range digit of a radix descriptor: "number not in the range 0..=<base-1>: <x>".
[[noreturn]] VREL_COLD void digit_out_of_range(u8 base, u8 x);

// Radix descriptors (`GenericRadix`): base, prefix and the digit of a value below the base.
#define VREL_RADIX(NAME, B, P, TEN)                                      \
  struct NAME {                                                          \
    static constexpr u8 BASE = B;                                        \
    static constexpr Str PREFIX = P;                                     \
    static constexpr u8 digit(u8 x) {                                    \
      if (x >= BASE) digit_out_of_range(BASE, x);                        \
      return static_cast<u8>(x < 10 ? '0' + x : TEN + (x - 10));         \
    }                                                                    \
  };
VREL_RADIX(Binary, 2, "0b", 'a')
VREL_RADIX(Octal, 8, "0o", 'a')
VREL_RADIX(LowerHex, 16, "0x", 'a')
VREL_RADIX(UpperHex, 16, "0x", 'A')
#undef VREL_RADIX

// `DisplayInt`: the conversions the generic routines need from each integer type. Signed
// values convert by sign extension, so `to_u64(i8{-1})` is all ones.
template <num::Integer T>
struct DisplayInt {
  static constexpr T zero() noexcept { return T(0); }
  static constexpr T from_u8(u8 v) noexcept { return static_cast<T>(v); }
  static constexpr u8 to_u8(T v) noexcept { return static_cast<u8>(v); }
  static constexpr u16 to_u16(T v) noexcept { return static_cast<u16>(v); }
  static constexpr u32 to_u32(T v) noexcept { return static_cast<u32>(v); }
  static constexpr u64 to_u64(T v) noexcept { return static_cast<u64>(v); }
  static constexpr u128 to_u128(T v) noexcept { return static_cast<u128>(v); }
};

// 128-bit n split as (n div 10^19, n mod 10^19).
struct Div1e19 {
  u128 quot;
  u64 rem;
};
Div1e19 udiv_1e19(u128 n) noexcept;

// Writes the decimal digits of n (at most 19 of them: callers pass n < 10^19 or accept that
// only the low chunk is meant) into buf, ending at *curr, and moves *curr to the first digit.
// Requires *curr > 19.
void parse_u64_into(u64 n, u8* buf, usize* curr);

// The decimal, exponent and radix cores: a magnitude (or the raw bits) and the sign.
Result fmt_u64(u64 n, bool is_nonnegative, Formatter& f);
Result fmt_u128(u128 n, bool is_nonnegative, Formatter& f);
Result exp_u64(u64 n, bool is_nonnegative, bool upper, Formatter& f);
Result exp_u128(u128 n, bool is_nonnegative, bool upper, Formatter& f);

}  // namespace vrel::fmt::fmt_internal
