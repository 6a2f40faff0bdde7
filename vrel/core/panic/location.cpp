/*
 * Renders a source position for panic text, either compactly, as in a.cpp:12:5, or as a struct
 * with named fields, where the column is labelled col.
 */
#include "vrel/core/panic/location.h"

#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

namespace vrel {

fmt::Result fmt::Display<Location>::fmt(const Location& l, fmt::Formatter& f) {
  return fmt::write<"{}:{}:{}">(f.sink(), l.file(), l.line(), l.column());
}

fmt::Result fmt::Debug<Location>::fmt(const Location& l, fmt::Formatter& f) {
  Str file = l.file();
  u32 line = l.line(), col = l.column();
  return f.debug_struct("Location").field("file", file).field("line", line).field("col", col).finish();
}

}  // namespace vrel
