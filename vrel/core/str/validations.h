// UTF-8 validation: `str::from_utf8` and `str::from_utf8_mut` turn bytes into text when they
// are valid UTF-8, and `UTF8_CHAR_WIDTH` gives the sequence length a first byte announces.
//
//   vrel::Result<vrel::Str, vrel::str::Utf8Error> r = vrel::str::from_utf8(bytes);
//   vrel::Str s = r.unwrap();   // panics when the bytes are not UTF-8
//
// Valid means: the shortest encoding of each scalar, no encoded surrogates (D800-DFFF),
// nothing above U+10FFFF. Neither function allocates or copies; the text borrows the bytes.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/error.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

namespace vrel::str {

// For every possible first byte, the length of the sequence it starts; 0 for a byte that
// cannot start one (a continuation byte 80-BF, the overlong leads C0-C1, and F5-FF).
inline constexpr u8 UTF8_CHAR_WIDTH[256] = {
    // 0x00-0x7F: ASCII
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  //
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  //
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  //
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  //
    // 0x80-0xBF: continuation bytes
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    // 0xC0-0xC1 overlong, 0xC2-0xDF two bytes
    0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  //
    // 0xE0-0xEF three bytes, 0xF0-0xF4 four bytes, 0xF5-0xFF never
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
};

// The sequence length that first byte `b` announces (0: not a first byte).
constexpr usize utf8_char_width(u8 b) noexcept { return UTF8_CHAR_WIDTH[b]; }

// Checks `len` bytes at `v`: success, or where and how they stop being UTF-8.
VREL_API Result<Unit, Utf8Error> run_utf8_validation(const u8* v, usize len) noexcept;

// The bytes as text, or the reason they are not UTF-8.
inline Result<Str, Utf8Error> from_utf8(Slice<u8> v) noexcept {
  Result<Unit, Utf8Error> r = run_utf8_validation(v.data(), v.len());
  if (VREL_UNLIKELY(r.is_err())) return Err(r.unwrap_err_unchecked());
  return Ok(v.is_empty() ? Str() : Str::from_utf8_unchecked(v.data(), v.len()));
}
inline Result<StrMut, Utf8Error> from_utf8_mut(SliceMut<u8> v) noexcept {
  Result<Unit, Utf8Error> r = run_utf8_validation(v.data(), v.len());
  if (VREL_UNLIKELY(r.is_err())) return Err(r.unwrap_err_unchecked());
  return Ok(StrMut::from_utf8_unchecked_mut(v.data(), v.len()));
}

}  // namespace vrel::str

namespace vrel {

template <str::CharRange R>
Result<Str, str::Utf8Error> Str::from_chars(const R& r) noexcept {
  const usize n = static_cast<usize>(r.size());
  if (n == 0) return Ok(Str());
  return str::from_utf8(Slice<u8>(reinterpret_cast<const u8*>(r.data()), n));
}

}  // namespace vrel
