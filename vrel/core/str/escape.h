// The escaped forms of a whole text, as iterators of characters: the character escapes of
// "vrel/core/char/escape.h" one after the other.
//
//   vrel::fmt::write<"{}">(sink, vrel::str::escape_default("tab\there"));   // tab\there
//   vrel::fmt::write<"{}">(sink, vrel::str::escape_debug("\u0301x"));      // \u{301}x
//
// `escape_debug` escapes a grapheme extender only as the first character (where it would join
// whatever came before the text); `Debug` of a text escapes every one. The iterators borrow
// the text. `size_hint` gives bounds (the exact count needs a walk over the rest). `Display`
// writes what is left without consuming it, unescaped runs in one `write_str` each. `Debug`
// shows the state: EscapeDebug(Escapes { front: <the current character's escape>, rest: "..." }).
#pragma once

#include "vrel/core/char/escape.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/core/unicode/size_hint.h"

namespace vrel::str {

}  // namespace vrel::str

namespace vrel::str_internal {

enum class Mode : u8 { Debug, Default, Unicode };

// The escape of the character taken last (still being yielded), the text after it, and the
// mode; `first` is set until the first character has been taken.
class Escapes {
 public:
  constexpr Escapes(Str s, Mode mode) noexcept
      : front_(char_::EscapeDefault::done()), rest_(s), mode_(mode), first_(true) {}

  VREL_API Option<char32_t> next() noexcept;
  VREL_API unicode::SizeHint size_hint() const noexcept;
  // Writes what is left.
  VREL_API fmt::Result write_to(fmt::Formatter& f) const;
  // The escape of the last character taken (what it has not yielded yet) and the text after it.
  const char_::EscapeDefault& front() const noexcept { return front_; }
  Str rest() const noexcept { return rest_; }

 private:
  char_::EscapeDefault front_;
  Str rest_;
  Mode mode_;
  bool first_;
};

}  // namespace vrel::str_internal

namespace vrel::str {

#define VREL_STR_ESCAPE(Name, fn, mode)                                                        \
  class Name {                                                                                 \
   public:                                                                                     \
    explicit constexpr Name(Str s) noexcept : it_(s, str_internal::Mode::mode) {}           \
    Option<char32_t> next() noexcept { return it_.next(); }                                    \
    unicode::SizeHint size_hint() const noexcept { return it_.size_hint(); }                   \
    const str_internal::Escapes& inner() const noexcept { return it_; }                     \
    unicode::IterCursor<Name, char32_t> begin() noexcept {                                     \
      return unicode::IterCursor<Name, char32_t>(this);                                        \
    }                                                                                          \
    constexpr unicode::IterEnd end() const noexcept { return {}; }                             \
                                                                                               \
   private:                                                                                    \
    str_internal::Escapes it_;                                                              \
  };                                                                                           \
  constexpr Name fn(Str s) noexcept { return Name(s); }
VREL_STR_ESCAPE(EscapeDebug, escape_debug, Debug)
VREL_STR_ESCAPE(EscapeDefault, escape_default, Default)
VREL_STR_ESCAPE(EscapeUnicode, escape_unicode, Unicode)
#undef VREL_STR_ESCAPE

}  // namespace vrel::str

namespace vrel::fmt {
template <>
struct Display<str::EscapeDebug> {
  VREL_API static Result fmt(const str::EscapeDebug& e, Formatter& f);
};
template <>
struct Display<str::EscapeDefault> {
  VREL_API static Result fmt(const str::EscapeDefault& e, Formatter& f);
};
template <>
struct Display<str::EscapeUnicode> {
  VREL_API static Result fmt(const str::EscapeUnicode& e, Formatter& f);
};
template <>
struct Debug<str_internal::Escapes> {
  VREL_API static Result fmt(const str_internal::Escapes& e, Formatter& f);
};
template <>
struct Debug<str::EscapeDebug> {
  VREL_API static Result fmt(const str::EscapeDebug& e, Formatter& f);
};
template <>
struct Debug<str::EscapeDefault> {
  VREL_API static Result fmt(const str::EscapeDefault& e, Formatter& f);
};
template <>
struct Debug<str::EscapeUnicode> {
  VREL_API static Result fmt(const str::EscapeUnicode& e, Formatter& f);
};
}  // namespace vrel::fmt
