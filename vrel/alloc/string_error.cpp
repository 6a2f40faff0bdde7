/*
 * Turns the two failed-conversion errors into text, either by handing over to the wrapped error's
 * own display or through the formatter's helpers, whose result is returned unchanged.
 */
#include "vrel/alloc/string_error.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"

namespace vrel {

fmt::Result fmt::Display<string::FromUtf8Error>::fmt(const string::FromUtf8Error& e, fmt::Formatter& f) {
  return fmt::Display<str::Utf8Error>::fmt(e.utf8_error(), f);
}

fmt::Result fmt::Debug<string::FromUtf8Error>::fmt(const string::FromUtf8Error& e, fmt::Formatter& f) {
  // Friend access reads both private fields in place, so the rejected buffer remains recoverable
  // afterwards.
  return f.debug_struct("FromUtf8Error").field("bytes", e.bytes_).field("error", e.error_).finish();
}

fmt::Result fmt::Display<string::FromUtf16Error>::fmt(const string::FromUtf16Error&, fmt::Formatter& f) {
  return f.pad("invalid utf-16: lone surrogate found");
}

fmt::Result fmt::Debug<string::FromUtf16Error>::fmt(const string::FromUtf16Error&, fmt::Formatter& f) {
  // The error stores nothing, so a unit value fills the tuple's one field.
  const Unit empty{};
  return f.debug_tuple("FromUtf16Error").field(empty).finish();
}

}  // namespace vrel
