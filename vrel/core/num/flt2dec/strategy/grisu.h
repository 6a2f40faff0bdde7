// The fast digit generator: Grisu3 (Loitsch, "Printing Floating-Point Numbers Quickly and
// Accurately with Integers", 2010) in 64-bit integer arithmetic with one cached power of ten.
//
//   vrel::u8 buf[17];
//   auto d = grisu::format_shortest_opt(decoded, buf);   // None when it cannot be sure
//
// The `_opt` forms decline (return nothing) for the few inputs whose result they cannot prove
// correct; `format_shortest` and `format_exact` then fall back to the exact big-integer
// generator, so they always succeed.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/num/diy_float.h"
#include "vrel/core/num/flt2dec/decoder.h"
#include "vrel/core/num/flt2dec/flt2dec.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

namespace vrel::num::flt2dec::strategy::grisu {

// The scaled value's binary exponent is kept within [ALPHA, GAMMA] (relative to 2^64).
inline constexpr i16 ALPHA = -60;
inline constexpr i16 GAMMA = -32;

struct CachedPower {
  i16 k;  // the power is 10^k
  diy_float::Fp fp;
};

// The cached power that brings an exponent into range; chosen from gamma.
VREL_API CachedPower cached_power(i16 alpha, i16 gamma);

struct Pow10 {
  u8 kappa;
  u32 ten_kappa;
  constexpr bool operator==(const Pow10&) const = default;
};
// The largest power of ten not above x (10^0 for x = 0).
constexpr Pow10 max_pow10_no_more_than(u32 x) noexcept {
  constexpr u32 X1 = 10, X2 = 100, X3 = 1000, X4 = 10000, X5 = 100000, X6 = 1000000, X7 = 10000000,
                X8 = 100000000, X9 = 1000000000;
  if (x < X4) {
    if (x < X2) return x < X1 ? Pow10{0, 1} : Pow10{1, X1};
    return x < X3 ? Pow10{2, X2} : Pow10{3, X3};
  }
  if (x < X6) return x < X5 ? Pow10{4, X4} : Pow10{5, X5};
  if (x < X8) return x < X7 ? Pow10{6, X6} : Pow10{7, X7};
  return x < X9 ? Pow10{8, X8} : Pow10{9, X9};
}

VREL_API Option<Digits> format_shortest_opt(const Decoded& d, SliceMut<u8> buf);
VREL_API Option<Digits> format_exact_opt(const Decoded& d, SliceMut<u8> buf, i16 limit);

// Shortest and exact mode with the exact fallback.
VREL_API Digits format_shortest(const Decoded& d, SliceMut<u8> buf);
VREL_API Digits format_exact(const Decoded& d, SliceMut<u8> buf, i16 limit);

}  // namespace vrel::num::flt2dec::strategy::grisu
