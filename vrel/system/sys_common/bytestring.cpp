/*
 * Splits the bytes into chunks, each a run of valid text followed by the broken bytes after it,
 * and writes both between double quotes.
 */
#include "vrel/system/sys_common/bytestring.h"

#include "vrel/core/char/escape.h"
#include "vrel/core/str/iter.h"
#include "vrel/core/str/lossy.h"

namespace vrel::sys_common::bytestring {

fmt::Result debug_fmt_bytestring(Slice<u8> s, fmt::Formatter& f) {
  VREL_TRY(f.write_char(U'"'));
  for (str::Utf8LossyChunk chunk : str::Utf8Lossy::from_bytes(s).chunks()) {
    for (char32_t c : chunk.valid.chars()) {
      for (char32_t e : char_::escape_debug(c)) VREL_TRY(f.write_char(e));
    }
    for (u8 b : chunk.broken) {
      // Byte 0x9F splits into 9 and 15, which index the digits '9' and 'F' and give \x9F.
      const char hex[4] = {'\\', 'x', "0123456789ABCDEF"[b >> 4], "0123456789ABCDEF"[b & 0xF]};
      VREL_TRY(f.write_str(Str::from_raw_parts(hex, 4)));
    }
  }
  return f.write_char(U'"');
}

}  // namespace vrel::sys_common::bytestring
