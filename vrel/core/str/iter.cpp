/*
 * Renders the text iterators for Debug, showing what is still to be yielded where the iterator
 * exposes it. Each function takes its iterator by const reference and leaves it unconsumed.
 */
#include "vrel/core/str/iter.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"

namespace vrel {

fmt::Result fmt::Debug<str_internal::DebugBytes>::fmt(const str_internal::DebugBytes& b, fmt::Formatter& f) {
  fmt::DebugList list = f.debug_list();
  for (usize i = 0; i < b.len; ++i) list.entry(b.ptr[i]);
  return list.finish();
}

fmt::Result fmt::Debug<str::Chars>::fmt(const str::Chars& c, fmt::Formatter& f) {
  VREL_TRY(f.write_str("Chars("));
  fmt::DebugList list = f.debug_list();
  // next() consumes, so the walk runs on a copy, which borrows the same text.
  str::Chars rest = c;
  while (Option<char32_t> ch = rest.next()) list.entry(*ch);
  VREL_TRY(list.finish());
  return f.write_str(")");
}

fmt::Result fmt::Debug<str::CharIndices>::fmt(const str::CharIndices& c, fmt::Formatter& f) {
  return f.debug_struct("CharIndices").field("front_offset", c.front_offset_).field("iter", c.iter_).finish();
}

fmt::Result fmt::Debug<str::Bytes>::fmt(const str::Bytes& b, fmt::Formatter& f) {
  // p_ has moved past the bytes already taken from the front, and len() leaves out those taken
  // from the back.
  const str_internal::DebugBytes rest{b.p_, b.len()};
  return f.debug_tuple("Bytes").field(rest).finish();
}

fmt::Result fmt::Debug<str::EncodeUtf16>::fmt(const str::EncodeUtf16&, fmt::Formatter& f) {
  return f.write_str("EncodeUtf16 { .. }");
}

fmt::Result fmt::Debug<str::IndexedChar>::fmt(const str::IndexedChar& c, fmt::Formatter& f) {
  // The empty name leaves just the parentheses, as in (0, 'a').
  return f.debug_tuple("").field(c.index).field(c.ch).finish();
}

}  // namespace vrel
