// The layout routines' bodies, inline, for callers that pass a strategy known at compile time
// (the float formatting workers); flt2dec.cpp builds the exported entry points from them.
#pragma once

#include "vrel/core/num/flt2dec/flt2dec.h"
#include "vrel/core/num/float_assert.h"

namespace vrel::num::flt2dec::flt2dec_internal {

// Both layouts need a first digit that is not zero: `exp` counts from it, and the exponent form
// prints it alone before the point. Later digits are not checked.
VREL_INLINE void check_digits(Slice<u8> buf) {
  VREL_FLOAT_ASSERT(!buf.is_empty(), "!buf.is_empty()");
  VREL_FLOAT_ASSERT(buf.get_unchecked(0) > '0', "buf[0] > b\\'0\\'");
}

VREL_INLINE Part copy_bytes(Slice<u8> s) noexcept { return Part::copy(s); }

// The value is 0.d1..dn * 10^exp, so `exp` says where the point falls relative to the digits.
// `frac_digits` is a minimum: it adds zeros but never cuts digits off. The result is the filled
// front of `parts`.
VREL_INLINE Slice<Part> dec_str(Slice<u8> buf, i16 exp, usize frac_digits, SliceMut<Part> parts) {
  check_digits(buf);
  VREL_FLOAT_ASSERT(parts.len() >= 4, "parts.len() >= 4");
  const usize n = buf.len();
  const i64 k = exp;
  usize i = 0;
  // "1234" with exp -2 gives "0.", two zeros and the digits: 0.001234. With exp 0 the zero part is
  // empty but still takes a slot.
  if (k <= 0) {
    // 0.00ddd: the digits after -k zeros.
    const usize lead = static_cast<usize>(-k);
    parts.get_unchecked(i++) = Part::copy("0.");
    parts.get_unchecked(i++) = Part::zero(lead);
    parts.get_unchecked(i++) = copy_bytes(buf);
    // The fraction already has lead + n digits: "5" with exp -1 has two (0.05), so frac_digits 4
    // adds two zeros.
    if (frac_digits > n + lead) parts.get_unchecked(i++) = Part::zero(frac_digits - (n + lead));
  } else if (static_cast<usize>(k) < n) {
    // dd.ddd: the point inside the digits.
    const usize ki = static_cast<usize>(k);
    // "1234" with k = 2 splits into 12.34; frac_digits 3 then adds one zero. Here 0 < k < n, so
    // neither side of the point is empty.
    parts.get_unchecked(i++) = copy_bytes(buf.slice_unchecked(0, ki));
    parts.get_unchecked(i++) = Part::copy(".");
    parts.get_unchecked(i++) = copy_bytes(buf.slice_unchecked(ki, n));
    if (frac_digits > n - ki) parts.get_unchecked(i++) = Part::zero(frac_digits - (n - ki));
  } else {
    // ddd00: the digits, then zeros up to the point.
    parts.get_unchecked(i++) = copy_bytes(buf);
    // "12" with k = 4 gets two zeros, 1200; k == n gives an empty zero part.
    parts.get_unchecked(i++) = Part::zero(static_cast<usize>(k) - n);
    if (frac_digits > 0) {
      // This is the fourth part; no branch writes more, which is what the length check at the top
      // relies on.
      parts.get_unchecked(i++) = Part::copy(".");
      parts.get_unchecked(i++) = Part::zero(frac_digits);
    }
  }
  return Slice<Part>(parts.data(), i);
}

// At most six parts are written: first digit, point, other digits, padding, exponent mark and
// exponent number.
VREL_INLINE Slice<Part> exp_str(Slice<u8> buf, i16 exp, usize min_ndigits, bool upper, SliceMut<Part> parts) {
  check_digits(buf);
  VREL_FLOAT_ASSERT(parts.len() >= 6, "parts.len() >= 6");
  const usize n = buf.len();
  usize i = 0;
  parts.get_unchecked(i++) = copy_bytes(buf.slice_unchecked(0, 1));
  // "1" with min_ndigits 3 becomes 1.00: the slice after the point is empty and the padding
  // supplies both zeros. A lone digit with min_ndigits 0 or 1 gets no point.
  if (n > 1 || min_ndigits > 1) {
    parts.get_unchecked(i++) = Part::copy(".");
    parts.get_unchecked(i++) = copy_bytes(buf.slice_unchecked(1, n));
    if (min_ndigits > n) parts.get_unchecked(i++) = Part::zero(min_ndigits - n);
  }
  // 0.d1d2.. * 10^exp is d1.d2.. * 10^(exp - 1).
  const i32 x = static_cast<i32>(exp) - 1;
  // The minus goes into the text part because the number part is given a u16. Working in i32 keeps
  // the lowest exponent in range: exp -32768 gives x = -32769, and 32769 still fits a u16.
  if (x < 0) {
    parts.get_unchecked(i++) = Part::copy(upper ? Str("E-") : Str("e-"));
    parts.get_unchecked(i++) = Part::num(static_cast<u16>(-x));
  } else {
    parts.get_unchecked(i++) = Part::copy(upper ? Str("E") : Str("e"));
    parts.get_unchecked(i++) = Part::num(static_cast<u16>(x));
  }
  return Slice<Part>(parts.data(), i);
}

// "0" or "0." followed by `frac_digits` zeros.
VREL_INLINE Slice<Part> zero_dec(usize frac_digits, SliceMut<Part> parts) noexcept {
  // Zero has its own layout because `dec_str` rejects digits that start with '0'.
  if (frac_digits > 0) {
    parts.get_unchecked(0) = Part::copy("0.");
    parts.get_unchecked(1) = Part::zero(frac_digits);
    return Slice<Part>(parts.data(), 2);
  }
  parts.get_unchecked(0) = Part::copy("0");
  return Slice<Part>(parts.data(), 1);
}

// NaN and infinity, the same in every mode.
VREL_INLINE bool special(const FullDecoded& full, SliceMut<Part> parts, Slice<Part>& out) noexcept {
  // Returns false with `out` untouched for zero and finite values, which the caller must then
  // handle itself.
  if (full.kind == FullDecoded::Kind::Nan) {
    parts.get_unchecked(0) = Part::copy("NaN");
  } else if (full.kind == FullDecoded::Kind::Infinite) {
    parts.get_unchecked(0) = Part::copy("inf");
  } else {
    return false;
  }
  out = Slice<Part>(parts.data(), 1);
  return true;
}

// The strategy's type is a template parameter, so a callable known at compile time can be inlined.
template <class T, class F>
VREL_INLINE Formatted to_shortest_str_impl(F format_shortest, T v, Sign sign, usize frac_digits, SliceMut<u8> buf,
                          SliceMut<Part> parts) {
  VREL_FLOAT_ASSERT(parts.len() >= 4, "parts.len() >= 4");
  VREL_FLOAT_ASSERT(buf.len() >= MAX_SIG_DIGITS, "buf.len() >= MAX_SIG_DIGITS");
  DecodeResult dr = decode(v);
  Str s = determine_sign(sign, dr.full, dr.negative);
  Slice<Part> out;
  if (special(dr.full, parts, out)) return Formatted{s, out};
  // Must come before the digit generator: zero carries no usable `finite`, and dragon asserts that
  // the mantissa is positive.
  if (dr.full.kind == FullDecoded::Kind::Zero) return Formatted{s, zero_dec(frac_digits, parts)};
  Digits d = format_shortest(dr.full.finite, buf);
  // Only the first d.len bytes of `buf` are digits; the rest is unspecified and must stay out of
  // the slice.
  return Formatted{s, dec_str(Slice<u8>(buf.data(), d.len), d.exp, frac_digits, parts)};
}

template <class T, class F>
VREL_INLINE Formatted to_shortest_exp_str_impl(F format_shortest, T v, Sign sign, DecBounds dec_bounds, bool upper,
                              SliceMut<u8> buf, SliceMut<Part> parts) {
  VREL_FLOAT_ASSERT(parts.len() >= 6, "parts.len() >= 6");
  VREL_FLOAT_ASSERT(buf.len() >= MAX_SIG_DIGITS, "buf.len() >= MAX_SIG_DIGITS");
  VREL_FLOAT_ASSERT(dec_bounds.lo <= dec_bounds.hi, "dec_bounds.0 <= dec_bounds.1");
  DecodeResult dr = decode(v);
  Str s = determine_sign(sign, dr.full, dr.negative);
  Slice<Part> out;
  if (special(dr.full, parts, out)) return Formatted{s, out};
  if (dr.full.kind == FullDecoded::Kind::Zero) {
    // Zero counts as having exponent 0, so it is plain only if the bounds take in 0.
    if (dec_bounds.lo <= 0 && 0 < dec_bounds.hi)
      parts.get_unchecked(0) = Part::copy("0");
    else
      parts.get_unchecked(0) = Part::copy(upper ? Str("0E0") : Str("0e0"));
    return Formatted{s, Slice<Part>(parts.data(), 1)};
  }
  Digits d = format_shortest(dr.full.finite, buf);
  Slice<u8> digits(buf.data(), d.len);
  // The bounds apply to the exponent as printed, one below d.exp. With bounds -5 and 16, 1234 has
  // d.exp 4 and x = 3 and stays decimal, while 1e16 has x = 16 and becomes "1e16".
  i32 x = static_cast<i32>(d.exp) - 1;
  if (dec_bounds.lo <= x && x < dec_bounds.hi) return Formatted{s, dec_str(digits, d.exp, 0, parts)};
  return Formatted{s, exp_str(digits, d.exp, 0, upper, parts)};
}

template <class T, class F>
VREL_INLINE Formatted to_exact_exp_str_impl(F format_exact, T v, Sign sign, usize ndigits, bool upper, SliceMut<u8> buf,
                           SliceMut<Part> parts) {
  VREL_FLOAT_ASSERT(parts.len() >= 6, "parts.len() >= 6");
  VREL_FLOAT_ASSERT(ndigits > 0, "ndigits > 0");
  DecodeResult dr = decode(v);
  Str s = determine_sign(sign, dr.full, dr.negative);
  Slice<Part> out;
  if (special(dr.full, parts, out)) return Formatted{s, out};
  if (dr.full.kind == FullDecoded::Kind::Zero) {
    // ndigits 3 gives "0.", two zeros and "e0": 0.00e0.
    if (ndigits > 1) {
      parts.get_unchecked(0) = Part::copy("0.");
      parts.get_unchecked(1) = Part::zero(ndigits - 1);
      parts.get_unchecked(2) = Part::copy(upper ? Str("E0") : Str("e0"));
      return Formatted{s, Slice<Part>(parts.data(), 3)};
    }
    parts.get_unchecked(0) = Part::copy(upper ? Str("0E0") : Str("0e0"));
    return Formatted{s, Slice<Part>(parts.data(), 1)};
  }
  // For the double 1.0 the decoded exp is -54, so the bound is 21 + (648 >> 4) = 61 digits.
  const usize maxlen = estimate_max_buf_len(dr.full.finite.exp);
  VREL_FLOAT_ASSERT(buf.len() >= ndigits || buf.len() >= maxlen, "buf.len() >= ndigits || buf.len() >= maxlen");
  // Digits past maxlen are all zeros; digits_to_exp_str pads them.
  const usize trunc = ndigits < maxlen ? ndigits : maxlen;
  // Dragon takes the slice length as the number of digits wanted, so the slice is cut to `trunc`;
  // the lowest possible limit leaves that length as the only stop.
  Digits d = format_exact(dr.full.finite, SliceMut<u8>(buf.data(), trunc), INT16_MIN);
  return Formatted{s, exp_str(Slice<u8>(buf.data(), d.len), d.exp, ndigits, upper, parts)};
}

template <class T, class F>
VREL_INLINE Formatted to_exact_fixed_str_impl(F format_exact, T v, Sign sign, usize frac_digits, SliceMut<u8> buf,
                             SliceMut<Part> parts) {
  VREL_FLOAT_ASSERT(parts.len() >= 4, "parts.len() >= 4");
  DecodeResult dr = decode(v);
  Str s = determine_sign(sign, dr.full, dr.negative);
  Slice<Part> out;
  if (special(dr.full, parts, out)) return Formatted{s, out};
  if (dr.full.kind == FullDecoded::Kind::Zero) return Formatted{s, zero_dec(frac_digits, parts)};
  const usize maxlen = estimate_max_buf_len(dr.full.finite.exp);
  // `frac_digits` does not bound the digits before the point, so the buffer must hold the full
  // estimate.
  VREL_FLOAT_ASSERT(buf.len() >= maxlen, "buf.len() >= maxlen");
  // Positions below 10^-32768 cannot be asked for; those fraction digits are zeros anyway.
  const i16 limit = frac_digits < 0x8000 ? static_cast<i16>(-static_cast<i32>(frac_digits)) : INT16_MIN;
  // With two fraction digits limit is -2. 0.001 yields no digits and exp -2, so it prints as 0.00;
  // 0.006 rounds up to the digit 1 with exp -1 and prints as 0.01.
  Digits d = format_exact(dr.full.finite, SliceMut<u8>(buf.data(), maxlen), limit);
  // Rounded to zero at this precision: written as a zero, but with the value's own sign.
  if (d.exp <= limit) return Formatted{s, zero_dec(frac_digits, parts)};
  // An exp above limit means at least one digit was produced, as `dec_str` requires.
  return Formatted{s, dec_str(Slice<u8>(buf.data(), d.len), d.exp, frac_digits, parts)};
}

}  // namespace vrel::num::flt2dec::flt2dec_internal
