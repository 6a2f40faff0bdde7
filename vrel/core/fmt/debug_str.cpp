// `Debug` of text and of characters: quoted, with the debug escapes.
#include "vrel/core/char/escape.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/str/str.h"
#include "vrel/core/str/utf8.h"

namespace vrel {

// Characters that need no escape are gathered into runs written with one `write_str` each;
// an escape goes out one `write_char` at a time, after the run before it.
fmt::Result fmt::Display<StrMut>::fmt(const StrMut& s, fmt::Formatter& f) { return fmt::Display<Str>::fmt(s.as_str(), f); }
fmt::Result fmt::Debug<StrMut>::fmt(const StrMut& s, fmt::Formatter& f) { return fmt::Debug<Str>::fmt(s.as_str(), f); }

fmt::Result fmt::Debug<Str>::fmt(const Str& s, fmt::Formatter& f) {
  VREL_TRY(f.write_char(U'"'));
  const u8* p = s.as_ptr();
  const u8* end = p + s.len();
  const u8* run = p;
  while (p < end) {
    const u8* at = p;
    u8 b = *p;
    if (VREL_LIKELY(b >= 0x20 && b < 0x7F && b != '"' && b != '\'' && b != '\\')) {
      ++p;
      continue;
    }
    char32_t c = str::decode_utf8(p, end);
    char_::EscapeDefault e = char_::escape_debug_ext(c, true);
    if (e.state() == char_::EscapeDefault::State::Char) continue;
    VREL_TRY(f.write_str(Str::from_utf8_unchecked(run, static_cast<usize>(at - run))));
    while (Option<char32_t> ch = e.next()) VREL_TRY(f.write_char(*ch));
    run = p;
  }
  VREL_TRY(f.write_str(Str::from_utf8_unchecked(run, static_cast<usize>(end - run))));
  return f.write_char(U'"');
}

fmt::Result fmt::Debug<char32_t>::fmt(const char32_t& c, fmt::Formatter& f) {
  VREL_TRY(f.write_char(U'\''));
  for (char_::EscapeDebug e = char_::escape_debug(c); Option<char32_t> ch = e.next();) VREL_TRY(f.write_char(*ch));
  return f.write_char(U'\'');
}

}  // namespace vrel
