// Small UTF-8 helpers the formatting engine needs: encoding one scalar and counting scalars.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::str_internal {

// Encodes the scalar `c` (not a surrogate, at most U+10FFFF) into `dst`, which has room for
// four bytes; returns the number of bytes written (1 to 4).
constexpr usize encode_utf8_raw(char32_t c, u8* dst) noexcept {
  u32 v = static_cast<u32>(c);
  if (v < 0x80) {
    dst[0] = static_cast<u8>(v);
    return 1;
  }
  if (v < 0x800) {
    dst[0] = static_cast<u8>(0xC0 | (v >> 6));
    dst[1] = static_cast<u8>(0x80 | (v & 0x3F));
    return 2;
  }
  if (v < 0x10000) {
    dst[0] = static_cast<u8>(0xE0 | (v >> 12));
    dst[1] = static_cast<u8>(0x80 | ((v >> 6) & 0x3F));
    dst[2] = static_cast<u8>(0x80 | (v & 0x3F));
    return 3;
  }
  dst[0] = static_cast<u8>(0xF0 | (v >> 18));
  dst[1] = static_cast<u8>(0x80 | ((v >> 12) & 0x3F));
  dst[2] = static_cast<u8>(0x80 | ((v >> 6) & 0x3F));
  dst[3] = static_cast<u8>(0x80 | (v & 0x3F));
  return 4;
}

// The number of scalars in valid UTF-8: the bytes that are not continuation bytes.
VREL_API usize char_count(Str s) noexcept;

// The byte offset at which scalar number `n` (counted from 0) begins, or `s.len()` when the
// text has at most `n` scalars.
VREL_API usize char_offset(Str s, usize n) noexcept;

}  // namespace vrel::str_internal
