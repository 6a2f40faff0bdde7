// The UTF-8 and UTF-16 codec of the library, at the level of single scalars, usable in constant
// expressions: lengths, encoding, and decoding in both directions.
//
//   u8 buf[4];   usize n = vrel::str::encode_utf8_raw(U'é', buf);        // n == 2: C3 A9
//   const u8* p = buf;   char32_t c = vrel::str::decode_utf8(p, buf + n); // c == U'é', p == buf + 2
//
// One policy for what is not text, everywhere:
// - A `char32_t` that is not a Unicode scalar value (a surrogate D800..DFFF, or above 10FFFF)
//   stands for U+FFFD: `len_utf8`, `len_utf16` and both encoders treat it as the replacement
//   character, so no operation built on them writes ill-formed text.
// - Ill-formed UTF-8 decodes as one U+FFFD per maximal ill-formed subpart (the longest prefix
//   of a sequence that could still have become well-formed, or a single byte that starts
//   none), the same split the lossy conversion makes. The checked decoders never read outside
//   the range they are given.
// The `_unchecked` decoders are the fast paths for text already known to be UTF-8 (a `Str`);
// on such text they give exactly what the checked ones give.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::str_internal {

// Packs `v` (at most 0x1FFFFF) into 1 to 4 bytes by the UTF-8 bit layout, checking nothing.
// The public encoders substitute first; the character searcher uses the unsubstituted form of
// a non-scalar needle, which valid text can never contain.
template <class B>
constexpr usize pack_utf8(u32 v, B* dst) noexcept {
  if (v < 0x80) {
    dst[0] = static_cast<B>(v);
    return 1;
  }
  if (v < 0x800) {
    dst[0] = static_cast<B>(0xC0 | (v >> 6));
    dst[1] = static_cast<B>(0x80 | (v & 0x3F));
    return 2;
  }
  if (v < 0x10000) {
    dst[0] = static_cast<B>(0xE0 | (v >> 12));
    dst[1] = static_cast<B>(0x80 | ((v >> 6) & 0x3F));
    dst[2] = static_cast<B>(0x80 | (v & 0x3F));
    return 3;
  }
  dst[0] = static_cast<B>(0xF0 | ((v >> 18) & 0x07));
  dst[1] = static_cast<B>(0x80 | ((v >> 12) & 0x3F));
  dst[2] = static_cast<B>(0x80 | ((v >> 6) & 0x3F));
  dst[3] = static_cast<B>(0x80 | (v & 0x3F));
  return 4;
}

template <class B>
constexpr u32 byte_at(const B* p) noexcept {
  return static_cast<u32>(static_cast<u8>(*p));
}

}  // namespace vrel::str_internal

namespace vrel::str {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

// Continuation bytes are 10xxxxxx.
constexpr bool is_continuation(u8 b) noexcept { return (b & 0xC0) == 0x80; }

// Whether `c` is a Unicode scalar value: at most 10FFFF and not a surrogate.
constexpr bool is_scalar(char32_t c) noexcept {
  const u32 v = static_cast<u32>(c);
  return v < 0xD800 || (v >= 0xE000 && v <= 0x10FFFF);
}

// `c` when it is a Unicode scalar, else U+FFFD.
constexpr char32_t scalar_or_replacement(char32_t c) noexcept { return is_scalar(c) ? c : REPLACEMENT_CHARACTER; }

// Bytes of the UTF-8 encoding of `c` (3 for a non-scalar, which encodes as U+FFFD).
constexpr usize len_utf8(char32_t c) noexcept {
  const u32 v = static_cast<u32>(scalar_or_replacement(c));
  return v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
}
// 16-bit units of the UTF-16 encoding of `c` (1 for a non-scalar).
constexpr usize len_utf16(char32_t c) noexcept { return static_cast<u32>(scalar_or_replacement(c)) < 0x10000 ? 1 : 2; }

// Encodes `c` into `dst`, which has room for four bytes; the number of bytes written, 1 to 4.
constexpr usize encode_utf8_raw(char32_t c, u8* dst) noexcept {
  return str_internal::pack_utf8(static_cast<u32>(scalar_or_replacement(c)), dst);
}

// Encodes `c` as UTF-16 into `dst`, which has room for two units; returns 1 or 2.
constexpr usize encode_utf16_raw(char32_t c, u16* dst) noexcept {
  u32 v = static_cast<u32>(scalar_or_replacement(c));
  if (v < 0x10000) {
    dst[0] = static_cast<u16>(v);
    return 1;
  }
  v -= 0x10000;
  dst[0] = static_cast<u16>(0xD800 + (v >> 10));
  dst[1] = static_cast<u16>(0xDC00 + (v & 0x3FF));
  return 2;
}

// Decodes the scalar at `p` (`p < end`) and moves `p` past it; on ill-formed input, U+FFFD,
// with `p` moved past the maximal ill-formed subpart. `B` is a byte type (`u8` or `char`).
template <class B>
constexpr char32_t decode_utf8(const B*& p, const B* end) noexcept {
  using str_internal::byte_at;
  const u32 b0 = byte_at(p);
  ++p;
  if (b0 < 0x80) return static_cast<char32_t>(b0);
  usize extra;
  u32 lo = 0x80, hi = 0xBF;  // the range of the second byte; later ones are always 80..BF
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    if (b0 == 0xE0) lo = 0xA0;       // no overlong three-byte forms
    else if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    if (b0 == 0xF0) lo = 0x90;       // no overlong four-byte forms
    else if (b0 == 0xF4) hi = 0x8F;  // nothing above 10FFFF
  } else {
    return REPLACEMENT_CHARACTER;  // a stray continuation byte, C0, C1 or F5..FF
  }
  u32 c = b0 & (0x3Fu >> extra);
  for (usize i = 0; i < extra; ++i) {
    if (p == end) return REPLACEMENT_CHARACTER;
    const u32 b = byte_at(p);
    if (b < lo || b > hi) return REPLACEMENT_CHARACTER;
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (b & 0x3F);
    ++p;
  }
  return static_cast<char32_t>(c);
}

// Decodes the scalar that ends just before `p` (`begin < p`) and moves `p` to its first byte;
// on ill-formed input, U+FFFD, with `p` moved back over one byte (or over the whole ill-formed
// subpart that a forward decode would have taken, when it ends at `p`).
template <class B>
constexpr char32_t decode_utf8_back(const B* begin, const B*& p) noexcept {
  const B* q = p - 1;
  while (q > begin && p - q < 4 && is_continuation(static_cast<u8>(str_internal::byte_at(q)))) --q;
  const B* r = q;
  const char32_t c = decode_utf8(r, p);
  if (r == p) {
    p = q;
    return c;
  }
  --p;
  return REPLACEMENT_CHARACTER;
}

// Decodes the scalar that starts at `p` in valid UTF-8 and moves `p` past it.
VREL_INLINE constexpr char32_t decode_utf8_unchecked(const u8*& p) noexcept {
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
VREL_INLINE constexpr char32_t decode_utf8_back_unchecked(const u8*& end) noexcept {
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

}  // namespace vrel::str
