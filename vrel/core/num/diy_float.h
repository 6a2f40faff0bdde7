// `Fp`: an unsigned 64-bit significand with a binary exponent, the value f * 2^e. The working
// number of the fast digit generator and of text-to-float conversion.
//
//   vrel::num::diy_float::Fp a{3, 0}, b{1ull << 63, -62};
//   a.mul(b);            // the high half of the 128-bit product, rounded: {1, 2} ... = 3 * 2
//   a.normalize();       // shifted left until bit 63 is set
//
// `mul` keeps only the rounded top 64 bits, so it loses up to half a unit; `normalize_to`
// panics when it would have to shift right or would shift set bits out.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <bit>

namespace vrel::num::diy_float {

struct Fp {
  u64 f;
  i16 e;

  // The product's high 64 bits, rounded half up, with exponent e1 + e2 + 64. (The same value
  // as summing the four 32-bit-halves products with 2^31 added below the cut: a carry out of
  // the lowest 32 bits of the full product can never reach bit 64.)
  constexpr Fp mul(const Fp& other) const noexcept {
    const u128 p = static_cast<u128>(f) * other.f + (u128(1) << 63);
    return Fp{static_cast<u64>(p >> 64), static_cast<i16>(e + other.e + 64)};
  }

  // Shifted left until bit 63 is set. (Zero stays zero with the exponent lowered by 63, as
  // halving steps of 32, 16, 8, 4, 2 and 1 would leave it.)
  constexpr Fp normalize() const noexcept {
    if (VREL_UNLIKELY(f == 0)) return Fp{0, static_cast<i16>(e - 63)};
    const int shift = std::countl_zero(f);
    return Fp{f << shift, static_cast<i16>(e - shift)};
  }

  // The same value with exponent `target`, which must not be above this one's; panics when
  // set bits would be shifted out.
  constexpr Fp normalize_to(i16 target) const;

  constexpr bool operator==(const Fp&) const = default;
};

namespace diy_float_internal {
[[noreturn]] VREL_COLD VREL_API void negative_shift();
[[noreturn]] VREL_COLD VREL_API void bits_lost(u64 left, u64 right);
}  // namespace diy_float_internal

constexpr Fp Fp::normalize_to(i16 target) const {
  const i32 edelta = static_cast<i32>(e) - target;
  if (VREL_UNLIKELY(edelta < 0)) diy_float_internal::negative_shift();
  const u64 shifted = edelta >= 64 ? 0 : f << edelta;
  const u64 back = edelta >= 64 ? 0 : shifted >> edelta;
  if (VREL_UNLIKELY(back != f)) diy_float_internal::bits_lost(back, f);
  return Fp{shifted, target};
}

}  // namespace vrel::num::diy_float

template <>
struct vrel::fmt::Debug<vrel::num::diy_float::Fp> {
  VREL_API static fmt::Result fmt(const num::diy_float::Fp& v, fmt::Formatter& f);
};
