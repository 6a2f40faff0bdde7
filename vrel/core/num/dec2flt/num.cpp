/*
 * Folds decimal digits into one big integer by multiplying and adding: "3" then "07" gives 3, 30,
 * 307.
 */
#include "vrel/core/num/dec2flt/num.h"

namespace vrel::num::dec2flt::num {

Big32x40 digits_to_big(Slice<u8> integral, Slice<u8> fractional) {
  Big32x40 f = Big32x40::from_small(0);
  for (u8 c : integral) f.mul_small(10).add_small(c - '0');
  for (u8 c : fractional) f.mul_small(10).add_small(c - '0');
  return f;
}

}  // namespace vrel::num::dec2flt::num
