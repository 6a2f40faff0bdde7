#include "vrel/core/ascii/escape.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/str/str.h"

namespace vrel {

fmt::Result fmt::Display<ascii::EscapeDefault>::fmt(const ascii::EscapeDefault& e, Formatter& f) {
  // (Every byte of an escape is ASCII, so the bytes are text.)
  return f.write_str(Str::from_utf8_unchecked(e.remaining(), e.len()));
}

fmt::Result fmt::Debug<ascii::EscapeDefault>::fmt(const ascii::EscapeDefault&, Formatter& f) {
  return f.pad("EscapeDefault { .. }");
}

}  // namespace vrel
