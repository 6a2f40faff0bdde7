/*
 * Writes a limb array in hexadecimal, highest limb first.
 */
#include "vrel/core/num/bignum.h"

#include "vrel/core/fmt/formatter.h"

namespace vrel::num::bignum::bignum_internal {

fmt::Result debug_limbs(const u32* base, usize size, fmt::Formatter& f) {
  static constexpr char HEX[] = "0123456789abcdef";
  // Size 0, as from_u64(0) leaves it, still reads base[0] and prints 0x0.
  usize top = size == 0 ? 0 : size - 1;
  char buf[8];
  u32 v = base[top];
  usize n = 0;
  // Fills buf from the right: 0x1a puts 'a' in buf[7] and '1' in buf[6], so n is 2.
  do {
    buf[7 - n++] = HEX[v & 15];
    v >>= 4;
  } while (v != 0);
  VREL_TRY(f.write_str("0x"));
  VREL_TRY(f.write_str(Str::from_raw_parts(buf + 8 - n, n)));
  for (usize i = top; i-- > 0;) {
    u32 l = base[i];
    for (usize j = 0; j < 8; ++j) buf[j] = HEX[(l >> (28 - 4 * j)) & 15];
    VREL_TRY(f.write_str("_"));
    VREL_TRY(f.write_str(Str::from_raw_parts(buf, 8)));
  }
  return Ok();
}

}  // namespace vrel::num::bignum::bignum_internal
