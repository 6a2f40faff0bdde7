// The exact digit generator: Steele and White's "Dragon4" on fixed-size big integers, as
// refined by Burger and Dybvig. Slow but never wrong; used for what the fast generator declines.
//
//   vrel::u8 buf[17];
//   auto d = dragon::format_shortest(decoded, buf);
//
// Everything lives in `Big32x40` values on the stack (about 2.5 KiB per call).
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/num/bignum.h"
#include "vrel/core/num/flt2dec/decoder.h"
#include "vrel/core/num/flt2dec/flt2dec.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

namespace vrel::num::flt2dec::strategy::dragon {

// x * 10^n for n < 512.
VREL_API bignum::Big32x40& mul_pow10(bignum::Big32x40& x, usize n);

VREL_API Digits format_shortest(const Decoded& d, SliceMut<u8> buf);
VREL_API Digits format_exact(const Decoded& d, SliceMut<u8> buf, i16 limit);

}  // namespace vrel::num::flt2dec::strategy::dragon
