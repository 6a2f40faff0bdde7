/*
 * Produces the escaped form of a text in two ways: next() hands out one character per call, and
 * write_to() sends everything left to a formatter. Both begin with the unfinished escape in
 * front_, then decode rest_ character by character and let escape() choose the form by mode.
 * next() advances that state, while write_to() works on local copies, so printing leaves the
 * iterator where it was.
 */
#include "vrel/core/str/escape.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/str/utf8.h"

namespace vrel {

namespace str_internal {
namespace {

// `first` matters only in Debug mode; the other two modes escape a character the same way at any
// position.
char_::EscapeDefault escape(char32_t c, Mode mode, bool first) noexcept {
  switch (mode) {
    case Mode::Debug: return char_::escape_debug_ext(c, first);
    case Mode::Default: return char_::escape_default(c);
    case Mode::Unicode: break;
  }
  return char_::EscapeDefault::unicode(c);
}

}  // namespace

Option<char32_t> Escapes::next() noexcept {
  if (Option<char32_t> c = front_.next()) return c;
  if (rest_.is_empty()) return None;
  const u8* p = rest_.as_ptr();
  const u8* end = p + rest_.len();
  char32_t c = str::decode_utf8(p, end);
  // decode_utf8 has moved p past the character, so the remainder still starts on a character
  // boundary, as the unchecked constructor needs.
  rest_ = Str::from_utf8_unchecked(p, static_cast<usize>(end - p));
  front_ = escape(c, mode_, first_);
  first_ = false;
  return front_.next();
}

unicode::SizeHint Escapes::size_hint() const noexcept {
  // Every character yields 1 to 10 characters (\u{10ffff}), and takes 1 to 4 bytes.
  usize bytes = rest_.len();
  // Rounds up: 5 bytes left hold at least (5 + 3) / 4 = 2 characters.
  usize lower = front_.len() + (bytes + 3) / 4;
  usize upper;
  // With 3 bytes left and 2 characters pending, the upper bound is 3 * 10 + 2 = 32; if it
  // overflows usize, no upper bound is given.
  if (__builtin_mul_overflow(bytes, usize{10}, &upper) || __builtin_add_overflow(upper, front_.len(), &upper))
    return {lower, None};
  return {lower, Some(upper)};
}

fmt::Result Escapes::write_to(fmt::Formatter& f) const {
  for (char_::EscapeDefault e = front_; Option<char32_t> c = e.next();) VREL_TRY(f.write_char(*c));
  const u8* p = rest_.as_ptr();
  const u8* end = p + rest_.len();
  const u8* run = p;
  bool first = first_;
  while (p < end) {
    const u8* at = p;
    char32_t c = str::decode_utf8(p, end);
    char_::EscapeDefault e = escape(c, mode_, first);
    first = false;
    // A character that stands for itself stays in the pending run. For "ab", tab, "c" in Default
    // mode, "ab" is written on reaching the tab, then the escape, and "c" after the loop.
    if (e.state() == char_::EscapeDefault::State::Char) continue;
    if (at > run) VREL_TRY(f.write_str(Str::from_utf8_unchecked(run, static_cast<usize>(at - run))));
    while (Option<char32_t> ch = e.next()) VREL_TRY(f.write_char(*ch));
    run = p;
  }
  if (end > run) return f.write_str(Str::from_utf8_unchecked(run, static_cast<usize>(end - run)));
  return Ok();
}

}  // namespace str_internal

fmt::Result fmt::Display<str::EscapeDebug>::fmt(const str::EscapeDebug& e, Formatter& f) { return e.inner().write_to(f); }
fmt::Result fmt::Display<str::EscapeDefault>::fmt(const str::EscapeDefault& e, Formatter& f) {
  return e.inner().write_to(f);
}
fmt::Result fmt::Display<str::EscapeUnicode>::fmt(const str::EscapeUnicode& e, Formatter& f) {
  return e.inner().write_to(f);
}

fmt::Result fmt::Debug<str_internal::Escapes>::fmt(const str_internal::Escapes& e, Formatter& f) {
  const Str rest = e.rest();
  return f.debug_struct("Escapes").field("front", e.front()).field("rest", rest).finish();
}
fmt::Result fmt::Debug<str::EscapeDebug>::fmt(const str::EscapeDebug& e, Formatter& f) {
  return f.debug_tuple("EscapeDebug").field(e.inner()).finish();
}
fmt::Result fmt::Debug<str::EscapeDefault>::fmt(const str::EscapeDefault& e, Formatter& f) {
  return f.debug_tuple("EscapeDefault").field(e.inner()).finish();
}
fmt::Result fmt::Debug<str::EscapeUnicode>::fmt(const str::EscapeUnicode& e, Formatter& f) {
  return f.debug_tuple("EscapeUnicode").field(e.inner()).finish();
}

}  // namespace vrel
