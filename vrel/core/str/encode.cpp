/*
 * Holds the cold panic path of the encoders and the two text forms of a decoding error, both made
 * from its 16-bit unit.
 */
#include "vrel/core/str/encode.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

namespace vrel::str_internal {

void buffer_too_small(usize need, usize have, const Location& loc) {
  fmt::with_args<"encode_utf8: need {} bytes, but the buffer has {}">(
      [&](const fmt::Arguments& a) { panicking::panic_fmt(a, loc); }, need, have);
  __builtin_unreachable();
}

}  // namespace vrel::str_internal

namespace vrel {

fmt::Result fmt::Display<str::DecodeUtf16Error>::fmt(const str::DecodeUtf16Error& e, fmt::Formatter& f) {
  // The unit in lower-case hexadecimal, without padding.
  char hex[4];
  usize n = 0;
  u16 v = e.unpaired_surrogate();
  do {
    // Digits fill the array from its end, lowest first, so the text starts at hex + 4 - n. 0xD800
    // takes four rounds and fills it exactly; a zero unit still yields "0".
    hex[3 - n++] = "0123456789abcdef"[v & 0xF];
    v = static_cast<u16>(v >> 4);
  } while (v != 0);
  VREL_TRY(f.write_str("unpaired surrogate found: "));
  return f.write_str(Str::from_raw_parts(hex + 4 - n, n));
}

fmt::Result fmt::Debug<str::DecodeUtf16Error>::fmt(const str::DecodeUtf16Error& e, fmt::Formatter& f) {
  return f.debug_struct("DecodeUtf16Error").field("code", e.code_).finish();
}

}  // namespace vrel
