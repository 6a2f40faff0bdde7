/*
 * Renders the error of a failed integer-to-character conversion, padded as text for Display and as
 * a tuple for Debug.
 */
#include "vrel/core/char/convert.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"

namespace vrel::char_ {
Str CharTryFromError::description() const noexcept { return "converted integer out of range for `char`"; }
}  // namespace vrel::char_

namespace vrel::fmt {
Result Display<char_::CharTryFromError>::fmt(const char_::CharTryFromError& e, Formatter& f) {
  return f.pad(e.description());
}
Result Debug<char_::CharTryFromError>::fmt(const char_::CharTryFromError&, Formatter& f) {
  // The error has no fields, so a unit value supplies the inner ().
  return f.debug_tuple("CharTryFromError").field(Unit{}).finish();
}
}  // namespace vrel::fmt
