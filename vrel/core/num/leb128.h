// LEB128 numbers, as DWARF sections and exception tables store them: seven bits a byte, the
// lowest group first, bit 7 set on every byte but the last.
//
//   num::Leb128 n = num::read_leb128<false>(p, end);   if (n.len == 0) fail();   p += n.len;
//
// Groups beyond the 64th bit carry nothing a 64-bit value can hold and are dropped. A signed
// number is sign-extended from bit 6 of its last group; its two's-complement bits come back in
// `bits`. `len` is the number of bytes read, 0 when the input ends inside the number.
#pragma once

#include "vrel/core/types.h"

namespace vrel::num {

struct Leb128 {
  u64 bits;
  usize len;
};

template <bool SIGNED>
constexpr Leb128 read_leb128(const u8* p, const u8* end) noexcept {
  u64 v = 0;
  unsigned shift = 0;
  const u8* q = p;
  u8 b;
  do {
    if (q == end) return {0, 0};
    b = *q++;
    if (shift < 64) v |= static_cast<u64>(b & 0x7f) << shift;
    shift += 7;
  } while (b & 0x80);
  if constexpr (SIGNED) {
    if (shift < 64 && (b & 0x40)) v |= ~u64{0} << shift;
  }
  return {v, static_cast<usize>(q - p)};
}

}  // namespace vrel::num
