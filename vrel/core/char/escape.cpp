/*
 * Chooses the debug escape for characters from U+007F up and formats the three escape iterators.
 * Display runs a copy of the iterator through one shared loop, so the caller's iterator keeps its
 * position. Debug prints the current state instead, and for EscapeDefault goes through a small
 * wrapper that turns the state and its payload into one field.
 */
#include "vrel/core/char/escape.h"

#include "vrel/core/char/classify.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/unicode/printable.h"

namespace vrel {

namespace char_::char_internal {

EscapeDefault escape_debug_non_ascii(char32_t c, bool escape_grapheme_extended) noexcept {
  // Tested before printability: an extender that also counts as printable would otherwise be
  // returned as itself.
  if (escape_grapheme_extended && is_grapheme_extended(c)) return EscapeDefault::unicode(c);
  if (unicode::printable::is_printable(c)) return EscapeDefault::printable(c);
  return EscapeDefault::unicode(c);
}

}  // namespace char_::char_internal

namespace {

// `it` is taken by value because next() advances it; a failed write ends the loop early.
template <class It>
fmt::Result write_all(It it, fmt::Formatter& f) {
  while (Option<char32_t> c = it.next()) VREL_TRY(f.write_char(*c));
  return Ok();
}

}  // namespace

fmt::Result fmt::Display<char_::EscapeUnicode>::fmt(const char_::EscapeUnicode& e, Formatter& f) {
  return write_all(e, f);
}
fmt::Result fmt::Display<char_::EscapeDefault>::fmt(const char_::EscapeDefault& e, Formatter& f) {
  return write_all(e, f);
}
fmt::Result fmt::Display<char_::EscapeDebug>::fmt(const char_::EscapeDebug& e, Formatter& f) {
  return write_all(e, f);
}

fmt::Result fmt::Debug<char_::EscapeUnicode::State>::fmt(const char_::EscapeUnicode::State& s, Formatter& f) {
  // Indexed by the enum value, so the order must follow Done = 0 up to Backslash = 5.
  static constexpr Str NAMES[] = {"Done", "RightBrace", "Value", "LeftBrace", "Type", "Backslash"};
  return f.write_str(NAMES[static_cast<usize>(s)]);
}

fmt::Result fmt::Debug<char_::EscapeUnicode>::fmt(const char_::EscapeUnicode& e, Formatter& f) {
  return f.debug_struct("EscapeUnicode")
      .field("c", e.c())
      .field("state", e.state())
      .field("hex_digit_idx", e.hex_digit_idx())
      .finish();
}

namespace {

// The state of an `EscapeDefault` as its own value, for the field of the derived form.
struct DefaultState {
  // Borrowed: the EscapeDefault must outlive the formatting call that uses this wrapper.
  const char_::EscapeDefault* e;
};

}  // namespace

template <>
struct fmt::Debug<DefaultState> {
  static Result fmt(const DefaultState& s, Formatter& f) {
    using State = char_::EscapeDefault::State;
    switch (s.e->state()) {
      case State::Done: break;
      case State::Char: return f.debug_tuple("Char").field(s.e->c()).finish();
      // For a line feed c() is 'n', so this shows Backslash('n'), then Char('n') once next() has
      // yielded the backslash.
      case State::Backslash: return f.debug_tuple("Backslash").field(s.e->c()).finish();
      case State::Unicode: return f.debug_tuple("Unicode").field(s.e->unicode_escape()).finish();
    }
    return f.write_str("Done");
  }
};

fmt::Result fmt::Debug<char_::EscapeDefault>::fmt(const char_::EscapeDefault& e, Formatter& f) {
  return f.debug_struct("EscapeDefault").field("state", DefaultState{&e}).finish();
}

fmt::Result fmt::Debug<char_::EscapeDebug>::fmt(const char_::EscapeDebug& e, Formatter& f) {
  return f.debug_tuple("EscapeDebug").field(e.inner()).finish();
}

}  // namespace vrel
