// Decoding a binary float into the value and rounding interval the digit generators work on.
//
//   auto [negative, full] = vrel::num::flt2dec::decode(0.1);
//   // full.kind == Finite; full.finite: mant = 2 * M, minus = plus = 1, exp = X - 1
//
// A finite non-zero float v is `Decoded`: v = mant * 2^exp, and every value strictly inside
// ((mant - minus) * 2^exp, (mant + plus) * 2^exp) reads back as v; the two ends do too when
// `inclusive` (the float's own significand is even, so round-half-to-even lands on it).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <bit>

namespace vrel::num::flt2dec {

struct Decoded {
  u64 mant;
  u64 minus;
  u64 plus;
  i16 exp;
  bool inclusive;

  constexpr bool operator==(const Decoded&) const = default;
};

struct FullDecoded {
  enum class Kind : u8 { Nan, Infinite, Zero, Finite };
  Kind kind;
  Decoded finite;  // meaningful only for Kind::Finite

  static constexpr FullDecoded nan() noexcept { return {Kind::Nan, {}}; }
  static constexpr FullDecoded infinite() noexcept { return {Kind::Infinite, {}}; }
  static constexpr FullDecoded zero() noexcept { return {Kind::Zero, {}}; }
  static constexpr FullDecoded of(const Decoded& d) noexcept { return {Kind::Finite, d}; }

  constexpr bool operator==(const FullDecoded& o) const noexcept {
    return kind == o.kind && (kind != Kind::Finite || finite == o.finite);
  }
};

// The facts of one binary float type that decoding needs.
template <class T>
struct DecodableFloat;

template <>
struct DecodableFloat<float> {
  using Bits = u32;
  static constexpr unsigned FRACTION_BITS = 23;
  static constexpr unsigned EXPONENT_BITS = 8;
  static constexpr i32 EXPONENT_OFFSET = 150;  // bias 127 plus the fraction width
  // The smallest positive normal value, 2^-126; its significand is the hidden bit alone.
  static constexpr float min_pos_norm_value() noexcept { return 1.17549435e-38f; }
};

template <>
struct DecodableFloat<double> {
  using Bits = u64;
  static constexpr unsigned FRACTION_BITS = 52;
  static constexpr unsigned EXPONENT_BITS = 11;
  static constexpr i32 EXPONENT_OFFSET = 1075;
  static constexpr double min_pos_norm_value() noexcept { return 2.2250738585072014e-308; }
};

struct DecodeResult {
  bool negative;
  FullDecoded full;
};

template <class T>
constexpr DecodeResult decode(T v) noexcept {
  using F = DecodableFloat<T>;
  using Bits = typename F::Bits;
  Bits bits = std::bit_cast<Bits>(v);
  bool negative = bits >> (F::FRACTION_BITS + F::EXPONENT_BITS);
  const Bits exp_mask = (Bits(1) << F::EXPONENT_BITS) - 1;
  u32 biased = static_cast<u32>((bits >> F::FRACTION_BITS) & exp_mask);
  u64 m = bits & ((Bits(1) << F::FRACTION_BITS) - 1);
  if (biased == exp_mask) return {negative, m != 0 ? FullDecoded::nan() : FullDecoded::infinite()};
  if (biased == 0 && m == 0) return {negative, FullDecoded::zero()};

  const u64 hidden = std::bit_cast<Bits>(F::min_pos_norm_value());  // 1 << FRACTION_BITS
  u64 mant = biased == 0 ? m << 1 : m | hidden;
  i32 x = static_cast<i32>(biased) - F::EXPONENT_OFFSET;
  bool even = (mant & 1) == 0;
  if (biased == 0) {
    // Subnormal: the neighbours are one unit away on either side.
    return {negative, FullDecoded::of({mant, 1, 1, static_cast<i16>(x), even})};
  }
  if (mant == hidden) {
    // A power of two: the gap below is half the gap above.
    return {negative, FullDecoded::of({mant << 2, 1, 2, static_cast<i16>(x - 2), even})};
  }
  return {negative, FullDecoded::of({mant << 1, 1, 1, static_cast<i16>(x - 1), even})};
}

}  // namespace vrel::num::flt2dec

template <>
struct vrel::fmt::Debug<vrel::num::flt2dec::Decoded> {
  VREL_API static fmt::Result fmt(const num::flt2dec::Decoded& d, fmt::Formatter& f);
};
template <>
struct vrel::fmt::Debug<vrel::num::flt2dec::FullDecoded> {
  VREL_API static fmt::Result fmt(const num::flt2dec::FullDecoded& d, fmt::Formatter& f);
};
