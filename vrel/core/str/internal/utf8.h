// UTF-8 and UTF-16 at the level of single scalars: encoding, lengths, decoding from valid
// UTF-8 in both directions, and counting scalars.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::str_internal {

// Continuation bytes are 10xxxxxx.
constexpr bool is_continuation(u8 b) noexcept { return (b & 0xC0) == 0x80; }

// Bytes of the UTF-8 encoding of `c`.
constexpr usize len_utf8(char32_t c) noexcept {
  u32 v = static_cast<u32>(c);
  return v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
}
// 16-bit units of the UTF-16 encoding of `c`.
constexpr usize len_utf16(char32_t c) noexcept { return static_cast<u32>(c) < 0x10000 ? 1 : 2; }

// `c` when it is a Unicode scalar, else U+FFFD. A `char32_t` can hold surrogates and values
// above U+10FFFF, which have no UTF-8 form; the sinks that take any `char32_t` from callers
// write the replacement character for them rather than bytes that are not UTF-8.
constexpr char32_t scalar_or_replacement(char32_t c) noexcept {
  u32 v = static_cast<u32>(c);
  return (v >= 0xD800 && v < 0xE000) || v > 0x10FFFF ? U'\uFFFD' : c;
}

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
  dst[0] = static_cast<u8>(0xF0 | ((v >> 18) & 0x07));
  dst[1] = static_cast<u8>(0x80 | ((v >> 12) & 0x3F));
  dst[2] = static_cast<u8>(0x80 | ((v >> 6) & 0x3F));
  dst[3] = static_cast<u8>(0x80 | (v & 0x3F));
  return 4;
}

// Encodes `c` as UTF-16 into `dst` (room for two units); returns 1 or 2.
constexpr usize encode_utf16_raw(char32_t c, u16* dst) noexcept {
  u32 v = static_cast<u32>(c);
  if (v < 0x10000) {
    dst[0] = static_cast<u16>(v);
    return 1;
  }
  v -= 0x10000;
  dst[0] = static_cast<u16>(0xD800 + ((v >> 10) & 0x3FF));
  dst[1] = static_cast<u16>(0xDC00 + (v & 0x3FF));
  return 2;
}

// Decodes the scalar that starts at `p` in valid UTF-8 and moves `p` past it.
VREL_INLINE char32_t decode_forward(const u8*& p) noexcept {
  u32 x = *p++;
  if (x < 0x80) return static_cast<char32_t>(x);
  u32 y = *p++ & 0x3F;
  if (x < 0xE0) return static_cast<char32_t>(((x & 0x1F) << 6) | y);
  u32 z = *p++ & 0x3F;
  if (x < 0xF0) return static_cast<char32_t>(((x & 0x0F) << 12) | (y << 6) | z);
  u32 w = *p++ & 0x3F;
  return static_cast<char32_t>(((x & 0x07) << 18) | (y << 12) | (z << 6) | w);
}

// Decodes the scalar that ends just before `end` in valid UTF-8 and moves `end` to its start.
VREL_INLINE char32_t decode_backward(const u8*& end) noexcept {
  u32 w = *--end;
  if (w < 0x80) return static_cast<char32_t>(w);
  u32 acc = w & 0x3F;
  u32 z = *--end;
  if (!is_continuation(static_cast<u8>(z))) return static_cast<char32_t>(((z & 0x1F) << 6) | acc);
  acc |= (z & 0x3F) << 6;
  u32 y = *--end;
  if (!is_continuation(static_cast<u8>(y))) return static_cast<char32_t>(((y & 0x0F) << 12) | acc);
  acc |= (y & 0x3F) << 12;
  u32 x = *--end;
  return static_cast<char32_t>(((x & 0x07) << 18) | acc);
}

// The number of scalars in valid UTF-8: the bytes that are not continuation bytes.
VREL_API usize char_count(Str s) noexcept;

// The byte offset at which scalar number `n` (counted from 0) begins, or `s.len()` when the
// text has at most `n` scalars.
VREL_API usize char_offset(Str s, usize n) noexcept;

}  // namespace vrel::str_internal
