// Float-to-decimal conversion: a float becomes a sign and a short list of parts (`Formatted`)
// that `Formatter::pad_formatted_parts` writes.
//
//   vrel::u8 buf[vrel::num::flt2dec::MAX_SIG_DIGITS];
//   vrel::num::Part parts[4];
//   auto f = to_shortest_str(grisu::format_shortest, 0.3, Sign::Minus, 0, buf, parts);  // "0.3"
//
// Digits come from a strategy: shortest mode finds the fewest digits that read back as the
// same float; exact mode gives correctly rounded digits down to a decimal position. The result
// borrows `buf` (the digits) and `parts`. The assertions here are contracts of the callers
// (buffer and parts sizes); the formatting entry points always meet them. Nothing allocates.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/num/flt2dec/decoder.h"
#include "vrel/core/num/formatted.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::num::flt2dec {

// The digit buffer of shortest mode; a shortest rendering never has more digits.
inline constexpr usize MAX_SIG_DIGITS = 17;
// The digit buffer of exact mode: every digit an f32 or f64 can have.
inline constexpr usize EXACT_BUF_LEN = 1024;

// What a digit generator returns: `len` digits d1..dn at the front of its buffer, meaning
// 0.d1..dn * 10^exp.
struct Digits {
  usize len;
  i16 exp;
  constexpr bool operator==(const Digits&) const = default;
};

// Room for N parts, left unwritten: the layout routines write every part they hand back, and
// skipping the clearing matters at these speeds. (Parts are trivially copyable, so the bytes
// hold them as soon as they are assigned.)
template <usize N>
struct PartsBuf {
  alignas(Part) unsigned char raw[N * sizeof(Part)];
  SliceMut<Part> slice() noexcept { return SliceMut<Part>(reinterpret_cast<Part*>(raw), N); }
};

using ShortestFn = Digits (*)(const Decoded&, SliceMut<u8>);
// `limit`: the lowest decimal position that may receive a digit (digits stop before 10^limit).
using ExactFn = Digits (*)(const Decoded&, SliceMut<u8>, i16 limit);

// The sign policy. Byte values are fixed:
//   0 Minus         "-" for negative non-zero values only
//   1 MinusRaw      "-" for every negative value, zero included
//   2 MinusPlus     "-" for negative non-zero, "+" for everything else (-0 too)
//   3 MinusPlusRaw  "-" for every negative value, "+" for the rest
// NaN never gets a sign.
enum class Sign : u8 { Minus = 0, MinusRaw = 1, MinusPlus = 2, MinusPlusRaw = 3 };

inline Str determine_sign(Sign sign, const FullDecoded& decoded, bool negative) noexcept {
  using K = FullDecoded::Kind;
  if (decoded.kind == K::Nan) return "";
  const bool zero = decoded.kind == K::Zero;
  switch (sign) {
    case Sign::Minus:
      return negative && !zero ? Str("-") : Str("");
    case Sign::MinusRaw:
      return negative ? Str("-") : Str("");
    case Sign::MinusPlus:
      return negative && !zero ? Str("-") : Str("+");
    case Sign::MinusPlusRaw:
      return negative ? Str("-") : Str("+");
  }
  return "";
}

// Adds one unit in the last place of the ASCII digits. No carry out: nothing. All nines: the
// digits become 1 followed by zeros and the digit '0' is reported, to be appended (one more
// digit, one higher exponent). An empty buffer reports '1'.
VREL_API Option<u8> round_up(SliceMut<u8> digits) noexcept;

// An upper bound on the number of meaningful digits of a value with binary exponent `exp`.
constexpr usize estimate_max_buf_len(i16 exp) noexcept {
  return 21 + static_cast<usize>(((exp < 0 ? -12 : 5) * static_cast<i32>(exp)) >> 4);
}

// 0.d1..dn * 10^exp with at least `frac_digits` fraction digits, as parts.
VREL_API Slice<Part> digits_to_dec_str(Slice<u8> buf, i16 exp, usize frac_digits, SliceMut<Part> parts);
// d1.d2..dn e(exp-1) with at least `min_ndigits` significant digits, as parts.
VREL_API Slice<Part> digits_to_exp_str(Slice<u8> buf, i16 exp, usize min_ndigits, bool upper, SliceMut<Part> parts);

// Shortest decimal form with at least `frac_digits` fraction digits.
template <class T>
VREL_API Formatted to_shortest_str(ShortestFn format_shortest, T v, Sign sign, usize frac_digits, SliceMut<u8> buf,
                                   SliceMut<Part> parts);
// Shortest form, decimal when lo <= exponent < hi, exponent form otherwise.
struct DecBounds {
  i16 lo;
  i16 hi;
};
template <class T>
VREL_API Formatted to_shortest_exp_str(ShortestFn format_shortest, T v, Sign sign, DecBounds dec_bounds, bool upper,
                                       SliceMut<u8> buf, SliceMut<Part> parts);
// Exponent form with exactly `ndigits` significant digits.
template <class T>
VREL_API Formatted to_exact_exp_str(ExactFn format_exact, T v, Sign sign, usize ndigits, bool upper, SliceMut<u8> buf,
                                    SliceMut<Part> parts);
// Decimal form with exactly `frac_digits` fraction digits.
template <class T>
VREL_API Formatted to_exact_fixed_str(ExactFn format_exact, T v, Sign sign, usize frac_digits, SliceMut<u8> buf,
                                      SliceMut<Part> parts);

extern template VREL_API Formatted to_shortest_str<float>(ShortestFn, float, Sign, usize, SliceMut<u8>, SliceMut<Part>);
extern template VREL_API Formatted to_shortest_str<double>(ShortestFn, double, Sign, usize, SliceMut<u8>, SliceMut<Part>);
extern template VREL_API Formatted to_shortest_exp_str<float>(ShortestFn, float, Sign, DecBounds, bool, SliceMut<u8>,
                                                             SliceMut<Part>);
extern template VREL_API Formatted to_shortest_exp_str<double>(ShortestFn, double, Sign, DecBounds, bool, SliceMut<u8>,
                                                              SliceMut<Part>);
extern template VREL_API Formatted to_exact_exp_str<float>(ExactFn, float, Sign, usize, bool, SliceMut<u8>,
                                                          SliceMut<Part>);
extern template VREL_API Formatted to_exact_exp_str<double>(ExactFn, double, Sign, usize, bool, SliceMut<u8>,
                                                           SliceMut<Part>);
extern template VREL_API Formatted to_exact_fixed_str<float>(ExactFn, float, Sign, usize, SliceMut<u8>, SliceMut<Part>);
extern template VREL_API Formatted to_exact_fixed_str<double>(ExactFn, double, Sign, usize, SliceMut<u8>,
                                                             SliceMut<Part>);

}  // namespace vrel::num::flt2dec

template <>
struct vrel::fmt::Debug<vrel::num::flt2dec::Sign> {
  VREL_API static fmt::Result fmt(const num::flt2dec::Sign& s, fmt::Formatter& f);
};
