// Stepping through UTF-8 one scalar at a time, forwards and backwards, for the escaping and
// case code. Text views hold valid UTF-8; should one not, these still never read outside
// [begin, end): a sequence cut short by the end decodes as U+FFFD and takes the rest.
#pragma once

#include "vrel/core/types.h"

namespace vrel::unicode::unicode_internal {

// Decodes the scalar at `p` (p < end) and moves `p` past it.
constexpr char32_t next_code_point(const u8*& p, const u8* end) noexcept {
  u32 b0 = *p++;
  if (b0 < 0x80) return b0;
  usize extra = b0 < 0xE0 ? 1 : b0 < 0xF0 ? 2 : 3;
  if (static_cast<usize>(end - p) < extra) {
    p = end;
    return 0xFFFD;
  }
  u32 c = b0 & (0x7F >> (extra + 1));
  for (usize i = 0; i < extra; ++i) c = (c << 6) | (*p++ & 0x3F);
  return c;
}

// Decodes the scalar that ends at `p` (begin < p) and moves `p` to its first byte.
constexpr char32_t prev_code_point(const u8*& p, const u8* begin) noexcept {
  const u8* q = p - 1;
  while (q > begin && p - q < 4 && (*q & 0xC0) == 0x80) --q;
  const u8* r = q;
  char32_t c = next_code_point(r, p);
  p = q;
  return c;
}

}  // namespace vrel::unicode::unicode_internal
