// `Debug` of text and characters: quoted. (The escaping rules come with the Unicode tables.)
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/str/str.h"

namespace vrel {

fmt::Result fmt::Debug<Str>::fmt(const Str& s, fmt::Formatter& f) {
  VREL_TRY(f.write_char(U'"'));
  VREL_TRY(f.write_str(s));
  return f.write_char(U'"');
}

fmt::Result fmt::Debug<char32_t>::fmt(const char32_t& c, fmt::Formatter& f) {
  VREL_TRY(f.write_char(U'\''));
  VREL_TRY(f.write_char(c));
  return f.write_char(U'\'');
}

}  // namespace vrel
