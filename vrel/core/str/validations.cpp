#include "vrel/core/str/validations.h"

#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

#include <cstdint>

namespace vrel::str {

namespace {

constexpr u64 NONASCII_MASK = 0x8080808080808080ULL;

// Errors are rare; building them stays out of the scanning loop.
VREL_COLD Result<Unit, Utf8Error> invalid(usize valid_up_to, u8 error_len) noexcept {
  return Err(Utf8Error(valid_up_to, Option<u8>(error_len)));
}
VREL_COLD Result<Unit, Utf8Error> incomplete(usize valid_up_to) noexcept {
  return Err(Utf8Error(valid_up_to, None));
}

VREL_INLINE u64 load_word(const u8* p) noexcept {
  u64 w;
  __builtin_memcpy(&w, p, 8);
  return w;
}

}  // namespace

Result<Unit, Utf8Error> run_utf8_validation(const u8* v, usize len) noexcept {
  usize index = 0;
  // index < blocks_end exactly when a whole 16-byte block starts at index.
  const usize blocks_end = len >= 16 ? len - 15 : 0;

  while (index < len) {
    const u8 first = v[index];
    if (first >= 0x80) {
      const usize start = index;
      switch (UTF8_CHAR_WIDTH[first]) {
        case 2:
          if (++index >= len) return incomplete(start);
          if (static_cast<i8>(v[index]) >= -64) return invalid(start, 1);
          break;
        case 3: {
          if (++index >= len) return incomplete(start);
          const u8 second = v[index];
          bool ok;
          if (first == 0xE0) ok = second >= 0xA0 && second <= 0xBF;       // no overlong forms
          else if (first == 0xED) ok = second >= 0x80 && second <= 0x9F;  // no surrogates
          else ok = static_cast<i8>(second) < -64;
          if (!ok) return invalid(start, 1);
          if (++index >= len) return incomplete(start);
          if (static_cast<i8>(v[index]) >= -64) return invalid(start, 2);
          break;
        }
        case 4: {
          if (++index >= len) return incomplete(start);
          const u8 second = v[index];
          bool ok;
          if (first == 0xF0) ok = second >= 0x90 && second <= 0xBF;       // no overlong forms
          else if (first == 0xF4) ok = second >= 0x80 && second <= 0x8F;  // nothing above U+10FFFF
          else ok = static_cast<i8>(second) < -64;
          if (!ok) return invalid(start, 1);
          if (++index >= len) return incomplete(start);
          if (static_cast<i8>(v[index]) >= -64) return invalid(start, 2);
          if (++index >= len) return incomplete(start);
          if (static_cast<i8>(v[index]) >= -64) return invalid(start, 3);
          break;
        }
        default:
          return invalid(start, 1);
      }
      ++index;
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

namespace vrel {

fmt::Result fmt::Display<str::Utf8Error>::fmt(const str::Utf8Error& e, fmt::Formatter& f) {
  Option<u8> n = e.error_len();
  if (n.is_some())
    return fmt::write<"invalid utf-8 sequence of {} bytes from index {}">(f, *n, e.valid_up_to());
  return fmt::write<"incomplete utf-8 byte sequence from index {}">(f, e.valid_up_to());
}

fmt::Result fmt::Debug<str::Utf8Error>::fmt(const str::Utf8Error& e, fmt::Formatter& f) {
  const usize valid_up_to = e.valid_up_to();
  const Option<u8> error_len = e.error_len();
  return f.debug_struct("Utf8Error").field("valid_up_to", valid_up_to).field("error_len", error_len).finish();
}

}  // namespace vrel
