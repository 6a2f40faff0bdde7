/*
 * Writes a UTF-8 error either as a sentence or as a field listing, both from the same two values.
 */
#include "vrel/core/str/error.h"

#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

namespace vrel {

fmt::Result fmt::Display<str::Utf8Error>::fmt(const str::Utf8Error& e, fmt::Formatter& f) {
  Option<u8> n = e.error_len();
  // The count may be read only when present; without one the input ended inside a sequence, which
  // gets its own wording.
  if (n.is_some())
    return fmt::write<"invalid utf-8 sequence of {} bytes from index {}">(f, *n, e.valid_up_to());
  return fmt::write<"incomplete utf-8 byte sequence from index {}">(f, e.valid_up_to());
}

fmt::Result fmt::Debug<str::Utf8Error>::fmt(const str::Utf8Error& e, fmt::Formatter& f) {
  const usize valid_up_to = e.valid_up_to();
  const Option<u8> error_len = e.error_len();
  return f.debug_struct("Utf8Error").field("valid_up_to", valid_up_to).field("error_len", error_len).finish();
}

}  // namespace vrel
