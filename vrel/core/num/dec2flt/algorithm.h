// Building blocks of the approximate and exact conversion steps: cached powers of ten as
// `Fp`, and the scaling of a big-integer ratio.
//
//   Fp p = power_of_ten(-3);          // 10^-3, 64-bit significand rounded to nearest
//   make_ratio(x, y, -3, 2);          // y *= 5^3 * 2^5, so x/y = x*10^-3 / (y*2^2)
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/num/bignum.h"
#include "vrel/core/num/dec2flt/table.h"
#include "vrel/core/num/diy_float.h"
#include "vrel/core/num/float_assert.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

namespace vrel::num::dec2flt::algorithm {

using diy_float::Fp;

// 10^e for e from table::MIN_E to table::MAX_E ("assertion failed: e >= table::MIN_E" below,
// a bounds panic above).
inline Fp power_of_ten(i16 e) {
  VREL_FLOAT_ASSERT(e >= table::MIN_E, "e >= table::MIN_E");
  const usize i = static_cast<usize>(e - table::MIN_E);
  return Fp{Slice<u64>(table::POWERS_SIG)[i], table::POWERS_EXP[i]};
}

// Scales x and y so that afterwards x / y = (x * 10^e) / (y * 2^k), both staying integers and
// the common power of two cancelled.
template <usize N>
void make_ratio(bignum::Big32xN<N>& x, bignum::Big32xN<N>& y, i32 e, i32 k) {
  const usize E = static_cast<usize>(e < 0 ? -e : e);
  const usize K = static_cast<usize>(k < 0 ? -k : k);
  const usize c = E < K ? E : K;
  if (e >= 0) {
    if (k >= 0) {
      // x * 5^E * 2^E / (y * 2^K)
      x.mul_pow5(E).mul_pow2(E - c);
      y.mul_pow2(K - c);
    } else {
      // x * 5^E * 2^E * 2^K / y
      x.mul_pow5(E).mul_pow2(E + K);
    }
  } else {
    if (k >= 0) {
      // x / (y * 5^E * 2^E * 2^K)
      y.mul_pow5(E).mul_pow2(E + K);
    } else {
      // x * 2^K / (y * 5^E * 2^E)
      x.mul_pow2(K - c);
      y.mul_pow5(E).mul_pow2(E - c);
    }
  }
}

}  // namespace vrel::num::dec2flt::algorithm
