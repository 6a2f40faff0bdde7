#include "vrel/core/str/validations.h"

#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

#include <cstdint>

namespace vrel::str {

namespace {

constexpr u64 NONASCII_MASK = 0x8080808080808080ULL;

VREL_INLINE u64 load_word(const u8* p) noexcept {
  u64 w;
  __builtin_memcpy(&w, p, 8);
  return w;
}

// The exact rules for the sequence that starts at `start`: where it fails, or where it ends.
// Used when the quick test below does not accept a sequence, and near the end of the input.
VREL_INLINE Result<usize, Utf8Error> check_sequence(const u8* v, usize len, usize start) noexcept {
  const u8 first = v[start];
  usize index = start;
  switch (UTF8_CHAR_WIDTH[first]) {
    case 2:
      if (++index >= len) return Err(Utf8Error(start, None));
      if (static_cast<i8>(v[index]) >= -64) return Err(Utf8Error(start, Option<u8>(u8{1})));
      break;
    case 3: {
      if (++index >= len) return Err(Utf8Error(start, None));
      const u8 second = v[index];
      bool ok;
      if (first == 0xE0) ok = second >= 0xA0 && second <= 0xBF;       // no overlong forms
      else if (first == 0xED) ok = second >= 0x80 && second <= 0x9F;  // no surrogates
      else ok = static_cast<i8>(second) < -64;
      if (!ok) return Err(Utf8Error(start, Option<u8>(u8{1})));
      if (++index >= len) return Err(Utf8Error(start, None));
      if (static_cast<i8>(v[index]) >= -64) return Err(Utf8Error(start, Option<u8>(u8{2})));
      break;
    }
    case 4: {
      if (++index >= len) return Err(Utf8Error(start, None));
      const u8 second = v[index];
      bool ok;
      if (first == 0xF0) ok = second >= 0x90 && second <= 0xBF;       // no overlong forms
      else if (first == 0xF4) ok = second >= 0x80 && second <= 0x8F;  // nothing above U+10FFFF
      else ok = static_cast<i8>(second) < -64;
      if (!ok) return Err(Utf8Error(start, Option<u8>(u8{1})));
      if (++index >= len) return Err(Utf8Error(start, None));
      if (static_cast<i8>(v[index]) >= -64) return Err(Utf8Error(start, Option<u8>(u8{2})));
      if (++index >= len) return Err(Utf8Error(start, None));
      if (static_cast<i8>(v[index]) >= -64) return Err(Utf8Error(start, Option<u8>(u8{3})));
      break;
    }
    default:
      return Err(Utf8Error(start, Option<u8>(u8{1})));
  }
  return Ok(index + 1);
}

// Runs of two- and three-byte characters (most non-Latin scripts) are checked a word at a time:
// when the next eight (six) bytes are four (two) whole sequences of the same width, the width
// is known before the bytes are, so the scan does not wait for each first byte. Only
// sequences that need no range check beyond the continuation bytes qualify (leads C2-DF, and
// E1-EC, EE-EF); the rest go through `check_sequence`.
VREL_INLINE bool four_two_byte_sequences(u64 w) noexcept {
  // Little-endian: even bytes are leads 110xxxxx, odd bytes continuations 10xxxxxx.
  if ((w & 0xC0E0C0E0C0E0C0E0ULL) != 0x80C080C080C080C0ULL) return false;
  // Leads C0 and C1 are overlong: each lead needs one of the bits 0x1E.
  const u64 t = w & 0x001E001E001E001EULL;
  return ((t + 0x00FE00FE00FE00FEULL) & 0x0100010001000100ULL) == 0x0100010001000100ULL;
}
VREL_INLINE bool two_three_byte_sequences(u64 w) noexcept {
  // Bytes 0 and 3 are leads 1110xxxx; bytes 1, 2, 4, 5 continuations.
  if ((w & 0x0000C0C0F0C0C0F0ULL) != 0x00008080E08080E0ULL) return false;
  const u8 a = static_cast<u8>(w), b = static_cast<u8>(w >> 24);
  return a != 0xE0 && a != 0xED && b != 0xE0 && b != 0xED;
}

VREL_COLD Result<Unit, Utf8Error> fail(const Result<usize, Utf8Error>& r) noexcept {
  return Err(r.unwrap_err_unchecked());
}

}  // namespace

Result<Unit, Utf8Error> run_utf8_validation(const u8* v, usize len) noexcept {
  usize index = 0;
  // index < blocks_end exactly when a whole 16-byte block starts at index.
  const usize blocks_end = len >= 16 ? len - 15 : 0;

  while (index < len) {
    const u8 first = v[index];
    if (first >= 0x80) {
      // Multi-byte characters until the next ASCII byte.
      for (;;) {
        while (index + 8 <= len) {
          const u64 w = load_word(v + index);
          if (four_two_byte_sequences(w)) index += 8;
          else if (two_three_byte_sequences(w)) index += 6;
          else break;
        }
        if (index >= len) break;
        if (v[index] < 0x80) {
          // A single ASCII byte between words (a space, a comma) stays in this loop; a longer
          // ASCII run goes back to the outer loop and its word test.
          if (index + 1 < len && v[index + 1] >= 0x80) {
            ++index;
            continue;
          }
          break;
        }
        Result<usize, Utf8Error> r = check_sequence(v, len, index);
        if (VREL_UNLIKELY(r.is_err())) return fail(r);
        index = r.unwrap_unchecked();
      }
    } else if ((reinterpret_cast<uintptr_t>(v + index) & 7) == 0) {
      // An aligned ASCII byte: test two aligned words (16 bytes) per step until a block holds a
      // byte with its top bit set, then finish the ASCII run byte by byte.
      while (index < blocks_end) {
        const u64 a = load_word(v + index);
        const u64 b = load_word(v + index + 8);
        if ((a | b) & NONASCII_MASK) break;
        index += 16;
      }
      while (index < len && v[index] < 0x80) ++index;
    } else {
      ++index;
    }
  }
  return Ok();
}

}  // namespace vrel::str
