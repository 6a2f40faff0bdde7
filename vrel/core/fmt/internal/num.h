// The building blocks behind the integer renderings of "vrel/core/fmt/num.h", exposed for the
// library's own tests and for the format front, which renders decimal integers in place with
// them. Nothing here is for callers.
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

// The pair for v (0..=99) at dst.
VREL_INLINE void put_pair(u8* dst, u32 v) noexcept { __builtin_memcpy(dst, DEC_DIGITS_LUT.bytes + 2 * v, 2); }

// The last one to four digits of a decimal rendering written right to left, m < 10000, ending at
// buf[curr]: a pair when m >= 100, then one digit or one pair. Both choices are made by selection
// rather than by branching (the digit counts of real data are not predictable); what is written
// past the final position is scratch that the next pair overwrites or the rendering never
// includes, one byte at most. Requires curr >= 4. Returns the new position.
VREL_INLINE usize write_small(u32 m, u8* buf, usize curr) noexcept {
  const bool pair_first = m >= 100;
  put_pair(buf + curr - 2, m % 100);
  curr -= pair_first ? 2 : 0;
  m = pair_first ? m / 100 : m;
  // m < 100: its pair ends in its last digit, so one digit is the pair's second byte.
  put_pair(buf + curr - 2, m);
  return curr - (m < 10 ? 1 : 2);
}

// 10^k at index k for k in 1..=19, and 0 at index 0 (so that 0 counts as one digit).
inline constexpr u64 DEC_LEN_BOUNDS[20] = {0,
                                           10ULL,
                                           100ULL,
                                           1000ULL,
                                           10000ULL,
                                           100000ULL,
                                           1000000ULL,
                                           10000000ULL,
                                           100000000ULL,
                                           1000000000ULL,
                                           10000000000ULL,
                                           100000000000ULL,
                                           1000000000000ULL,
                                           10000000000000ULL,
                                           100000000000000ULL,
                                           1000000000000000ULL,
                                           10000000000000000ULL,
                                           100000000000000000ULL,
                                           1000000000000000000ULL,
                                           10000000000000000000ULL};

// The number of decimal digits of n, 1 for 0, without a branch: for a bit length b,
// floor(b · 1233 / 4096) (1233 / 4096 lies just below log10 2) is the digit count or one short,
// and one comparison with the power of ten settles which.
VREL_INLINE constexpr u32 dec_len_u64(u64 n) noexcept {
  const u32 bits = 64u - static_cast<u32>(__builtin_clzll(n | 1));
  const u32 guess = (bits * 1233u) >> 12;
  return guess + (n >= DEC_LEN_BOUNDS[guess] ? 1u : 0u);
}

// Room an in-place decimal rendering of a 64-bit magnitude asks for: a sign, then 20 digits
// and two scratch bytes after them.
inline constexpr usize DEC_IN_PLACE_ROOM = 23;

// Where the stores of the leading one to four digits go, by their count (index 1..=4), as
// offsets from the first digit: the last pair of three or four, a leading pair, a leading single
// digit. A store that has no place for a count goes to the scratch bytes at offset 20, after the
// longest rendering. (Tables rather than conditions: compilers turn a condition on an address
// into a branch, and the digit counts of real data are not predictable.)
struct LeadStores {
  u8 last_pair, lead_pair, lead_digit;
};
inline constexpr LeadStores LEAD_STORES[5] = {{20, 20, 20}, {20, 20, 0}, {20, 0, 20}, {1, 20, 0}, {2, 0, 20}};

// Writes the decimal digits of n, counted first, into place at dst, without touching a byte
// before dst: four digits per division from the right while more than four remain, then the
// leading one to four by the table above. dst[0..22) must be free; the bytes after the digits
// are scratch the rendering never includes. Returns the end of the digits.
VREL_INLINE u8* put_dec_u64(u64 n, u8* dst) noexcept {
  u8* const end = dst + dec_len_u64(n);
  u8* p = end;
  while (n >= 10000) {
    const u32 rem = static_cast<u32>(n % 10000);
    n /= 10000;
    p -= 4;
    put_pair(p, rem / 100);
    put_pair(p + 2, rem % 100);
  }
  // The leading m < 10000 fills [dst, p). Its last pair (when it has three or four digits) is
  // m mod 100; what precedes it, one digit or a pair, is the rest (m div 100 or m itself).
  const u32 m = static_cast<u32>(n);
  const LeadStores at = LEAD_STORES[p - dst];
  // (Selected with a mask: a plain condition here becomes a branch around the division.)
  const u32 three_or_four = 0u - static_cast<u32>(m >= 100);
  const u32 lead = ((m / 100) & three_or_four) | (m & ~three_or_four);
  put_pair(dst + at.last_pair, m % 100);
  put_pair(dst + at.lead_pair, lead);
  dst[at.lead_digit] = static_cast<u8>(DEC_DIGITS_LUT.bytes[2 * lead + 1]);
  return end;
}

// Sign and digits of a decimal rendering into the free bytes at dst (at least DEC_IN_PLACE_ROOM of
// them): exactly what `Display` writes with the initial options. Returns the length.
VREL_INLINE usize put_dec_signed(u64 magnitude, bool is_nonnegative, u8* dst) noexcept {
  *dst = '-';
  u8* const digits = dst + (is_nonnegative ? 0 : 1);
  return static_cast<usize>(put_dec_u64(magnitude, digits) - dst);
}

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
