// Big-integer helpers of text-to-float conversion: decimal digits to a big integer, and bit
// extraction with rounding information.
//
//   Big32x40 x = digits_to_big(integral, fractional);   // "12" "5" -> 125
//   compare_with_half_ulp(x, 3);   // how the bits below position 3 compare with half of 2^3
//
// `digits_to_big` takes only ASCII digits and at most about 385 of them (40 limbs); more
// panic through the big integer's bounds check. Callers keep within that.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/num/bignum.h"
#include "vrel/core/num/float_assert.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

#include <compare>

namespace vrel::num::dec2flt::num {

using bignum::Big32x40;

// The digits of `integral` then `fractional` as one integer.
VREL_API Big32x40 digits_to_big(Slice<u8> integral, Slice<u8> fractional);

// x as a u64; x must have fewer than 64 bits.
template <usize N>
u64 to_u64(const bignum::Big32xN<N>& x) {
  VREL_ASSERT(x.bit_length() < 64);
  return u64(x.base()[0]) | (u64(x.base()[1]) << 32);
}

// Bits end - 1 down to start of x, the highest first; at most 64 of them.
template <usize N>
u64 get_bits(const bignum::Big32xN<N>& x, usize start, usize end) {
  VREL_ASSERT(end - start <= 64);
  u64 r = 0;
  for (usize i = end; i-- > start;) r = (r << 1) | static_cast<u64>(x.get_bit(i));
  return r;
}

// What dropping every bit below position `ones_place` loses, against half a unit there.
template <usize N>
std::strong_ordering compare_with_half_ulp(const bignum::Big32xN<N>& x, usize ones_place) {
  if (ones_place == 0) return std::strong_ordering::less;
  const usize half_bit = ones_place - 1;
  if (!x.get_bit(half_bit)) return std::strong_ordering::less;
  for (usize i = 0; i < half_bit; ++i)
    if (x.get_bit(i)) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

}  // namespace vrel::num::dec2flt::num
