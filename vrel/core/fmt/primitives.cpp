/*
 * Text renderings of the basic value types, most of them sent through the formatter's pad so that
 * the caller's options apply.
 */
#include "vrel/core/fmt/primitives.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/str/utf8.h"

namespace vrel::fmt {

Result Display<bool>::fmt(const bool& b, Formatter& f) { return f.pad(b ? Str("true") : Str("false")); }
Result Debug<bool>::fmt(const bool& b, Formatter& f) { return Display<bool>::fmt(b, f); }

Result Display<char32_t>::fmt(const char32_t& c, Formatter& f) {
  // Without width or precision there is nothing to pad; otherwise the character is encoded first,
  // because pad takes a string.
  if (f.width().is_none() && f.precision().is_none()) return f.write_char(c);
  u8 buf[4];
  usize n = str::encode_utf8_raw(c, buf);
  return f.pad(Str::from_utf8_unchecked(buf, n));
}

Result Display<Error>::fmt(const Error&, Formatter& f) { return f.pad("an error occurred when formatting an argument"); }
Result Debug<Error>::fmt(const Error&, Formatter& f) { return f.write_str("Error"); }

Result Debug<Unit>::fmt(const Unit&, Formatter& f) { return f.pad("()"); }

}  // namespace vrel::fmt
