// The facts of `float` and `double` that text-to-float conversion works with, and the
// correctly rounded big-integer-to-`Fp` conversion.
//
//   auto [sig, exp, sign] = RawFloat<double>::integer_decode(1.5);   // 3 * 2^51, -51, +1
//   Fp f = big_to_fp(x);   // the top 64 bits of x, rounded half to even
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/num/bignum.h"
#include "vrel/core/num/dec2flt/num.h"
#include "vrel/core/num/diy_float.h"
#include "vrel/core/num/float_category.h"
#include "vrel/core/panicking.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

#include <bit>

namespace vrel::num::dec2flt::rawfp {

using diy_float::Fp;

// sig * 2^k; made as `Unpacked{sig, k}`.
struct Unpacked {
  u64 sig;
  i16 k;

  constexpr bool operator==(const Unpacked&) const = default;
};

struct IntegerDecode {
  u64 sig;
  i16 exp;
  i8 sign;  // +1 or -1
  constexpr bool operator==(const IntegerDecode&) const = default;
};

template <class T>
struct RawFloat;

namespace rawfp_internal {
template <class T, class Bits, unsigned SIG_BITS, unsigned EXP_BITS, i32 OFFSET>
struct Facts {
  using RawBits = Bits;
  // Significand bits without the hidden one, and exponent bits.
  static constexpr unsigned EXPLICIT_SIG_BITS = SIG_BITS;
  static constexpr unsigned SIG_BITS_WITH_HIDDEN = SIG_BITS + 1;
  static constexpr unsigned EXP_FIELD_BITS = EXP_BITS;
  static constexpr i32 EXP_OFFSET = OFFSET;  // bias plus explicit significand bits
  static constexpr u32 EXP_MASK = (1u << EXP_BITS) - 1;
  static constexpr Bits SIG_MASK = (Bits(1) << SIG_BITS) - 1;

  static constexpr Bits to_bits(T v) noexcept { return std::bit_cast<Bits>(v); }
  static constexpr T from_bits(Bits b) noexcept { return std::bit_cast<T>(b); }

  static constexpr IntegerDecode integer_decode(T v) noexcept {
    Bits b = to_bits(v);
    i8 sign = (b >> (SIG_BITS + EXP_BITS)) ? -1 : 1;
    u32 biased = static_cast<u32>((b >> SIG_BITS) & EXP_MASK);
    u64 frac = b & SIG_MASK;
    u64 sig = biased == 0 ? frac << 1 : frac | (u64(1) << SIG_BITS);
    return IntegerDecode{sig, static_cast<i16>(static_cast<i32>(biased) - OFFSET), sign};
  }
  static constexpr Unpacked unpack(T v) noexcept {
    IntegerDecode d = integer_decode(v);
    return Unpacked{d.sig, d.exp};
  }
  static constexpr FpCategory classify(T v) noexcept {
    Bits b = to_bits(v);
    u32 biased = static_cast<u32>((b >> SIG_BITS) & EXP_MASK);
    Bits frac = b & SIG_MASK;
    if (biased == EXP_MASK) return frac ? FpCategory::Nan : FpCategory::Infinite;
    if (biased == 0) return frac ? FpCategory::Subnormal : FpCategory::Zero;
    return FpCategory::Normal;
  }
  // Rounds to nearest, as the processor's conversion does.
  static constexpr T from_int(u64 x) noexcept { return static_cast<T>(x); }
};
}  // namespace rawfp_internal

template <>
struct RawFloat<float> : rawfp_internal::Facts<float, u32, 23, 8, 150> {
  static constexpr float SHORT_FAST_POW10[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  // 10^i exactly; an index past the table panics.
  static float short_fast_pow10(usize i, Location loc = {}) {
    if (VREL_UNLIKELY(i >= 11)) panicking::panic_bounds_check(i, 11, loc);
    return SHORT_FAST_POW10[i];
  }
};

template <>
struct RawFloat<double> : rawfp_internal::Facts<double, u64, 52, 11, 1075> {
  static constexpr double SHORT_FAST_POW10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  static double short_fast_pow10(usize i, Location loc = {}) {
    if (VREL_UNLIKELY(i >= 23)) panicking::panic_bounds_check(i, 23, loc);
    return SHORT_FAST_POW10[i];
  }
};

// The top 64 bits of x, rounded half to even on everything below them; x must not be zero
// ("big_to_fp: unexpectedly, input is zero").
template <usize N>
Fp big_to_fp(const bignum::Big32xN<N>& x) {
  const usize end = x.bit_length();
  if (VREL_UNLIKELY(end == 0)) panicking::panic("big_to_fp: unexpectedly, input is zero", Location{});
  const usize start = end > 64 ? end - 64 : 0;
  const u64 leading = num::get_bits(x, start, end);
  const std::strong_ordering half = num::compare_with_half_ulp(x, start);
  const i16 e = static_cast<i16>(start);
  if (half == std::strong_ordering::less || (half == std::strong_ordering::equal && (leading & 1) == 0))
    return Fp{leading, e}.normalize();
  if (leading == ~u64(0)) return Fp{u64(1) << 63, static_cast<i16>(e + 1)};  // the carry needs a 65th bit
  return Fp{leading + 1, e}.normalize();
}

}  // namespace vrel::num::dec2flt::rawfp

template <>
struct vrel::fmt::Debug<vrel::num::dec2flt::rawfp::Unpacked> {
  VREL_API static fmt::Result fmt(const num::dec2flt::rawfp::Unpacked& u, fmt::Formatter& f);
};
