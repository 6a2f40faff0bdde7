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
#include "vrel/core/num/flt2dec/tables.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

#include <bit>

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
// The largest power of ten not above x (10^0 for x = 0). Without branches: the bit length
// times log10 2 (1233 / 4096) gives that power's exponent or one more, and one comparison
// settles which.
constexpr Pow10 max_pow10_no_more_than(u32 x) noexcept {
  const u32 bits = 32 - static_cast<u32>(std::countl_zero(x | 1));
  const u32 t = (bits * 1233) >> 12;
  const u32 kappa = t - ((x | 1) < POW10[t] ? 1 : 0);  // (0 counts as 1)
  return Pow10{static_cast<u8>(kappa), POW10[kappa]};
}

VREL_API Option<Digits> format_shortest_opt(const Decoded& d, SliceMut<u8> buf);
VREL_API Option<Digits> format_exact_opt(const Decoded& d, SliceMut<u8> buf, i16 limit);

// Shortest and exact mode with the exact fallback.
VREL_API Digits format_shortest(const Decoded& d, SliceMut<u8> buf);
VREL_API Digits format_exact(const Decoded& d, SliceMut<u8> buf, i16 limit);

}  // namespace vrel::num::flt2dec::strategy::grisu
