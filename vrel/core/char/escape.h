// The escaped forms of a character, as iterators of characters: `escape_unicode` (always
// \u{hex}), `escape_default` (ASCII-only output) and `escape_debug` (what `Debug` shows).
//
//   vrel::char_::escape_default(U'\n');   // yields '\\', 'n'
//   vrel::fmt::write<"{}">(sink, vrel::char_::escape_unicode(U'é'));   // "\u{e9}"
//
// Each iterator is a small value with an exact `size_hint`; `Display` writes what is left
// without consuming it; `Debug` shows the state. A value that is not a Unicode scalar (a
// surrogate, or above U+10FFFF) is never written as itself: it gets the \u{...} form.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"
#include "vrel/core/unicode/size_hint.h"

namespace vrel::char_ {

using unicode::SizeHint;

// \u{...}: backslash, 'u', '{', the lower-case hex digits without leading zeros, '}'.
// The state is the next thing to emit; its number plus `hex_digit_idx` (the digit to emit
// next, counted from the least significant, 0 after the last digit) is what is left:
//   Backslash 5, Type 4 ('u'), LeftBrace 3, Value 2 (digits), RightBrace 1, Done 0.
class EscapeUnicode {
 public:
  enum class State : u8 { Done = 0, RightBrace = 1, Value = 2, LeftBrace = 3, Type = 4, Backslash = 5 };

  explicit constexpr EscapeUnicode(char32_t c) noexcept
      : c_(c), state_(State::Backslash), hex_digit_idx_(static_cast<u8>((31 - __builtin_clz(static_cast<u32>(c) | 1)) / 4)) {}

  constexpr Option<char32_t> next() noexcept {
    switch (state_) {
      case State::Backslash: state_ = State::Type; return U'\\';
      case State::Type: state_ = State::LeftBrace; return U'u';
      case State::LeftBrace: state_ = State::Value; return U'{';
      case State::Value: {
        u32 digit = (static_cast<u32>(c_) >> (4 * hex_digit_idx_)) & 0xF;
        if (hex_digit_idx_ == 0) state_ = State::RightBrace;
        else --hex_digit_idx_;
        return static_cast<char32_t>(digit < 10 ? U'0' + digit : U'a' + (digit - 10));
      }
      case State::RightBrace: state_ = State::Done; return U'}';
      case State::Done: break;
    }
    return None;
  }
  constexpr usize len() const noexcept { return static_cast<usize>(state_) + hex_digit_idx_; }
  constexpr SizeHint size_hint() const noexcept { return SizeHint::exact(len()); }

  constexpr char32_t c() const noexcept { return c_; }
  constexpr State state() const noexcept { return state_; }
  constexpr usize hex_digit_idx() const noexcept { return hex_digit_idx_; }

  constexpr unicode::IterCursor<EscapeUnicode, char32_t> begin() noexcept {
    return unicode::IterCursor<EscapeUnicode, char32_t>(this);
  }
  constexpr unicode::IterEnd end() const noexcept { return {}; }

 private:
  char32_t c_;
  State state_;
  u8 hex_digit_idx_;
};

// The escape of one character as one of four states (the tag counts what is left, except
// for Unicode, which counts its own):
//   Done 0; Char(c) 1: c itself; Backslash(c) 2: a backslash, then c;
//   Unicode(e) 3: the rest of e.
class EscapeDefault {
 public:
  enum class State : u8 { Done = 0, Char = 1, Backslash = 2, Unicode = 3 };

  static constexpr EscapeDefault done() noexcept { return EscapeDefault(State::Done, U'\0'); }
  static constexpr EscapeDefault printable(char32_t c) noexcept { return EscapeDefault(State::Char, c); }
  static constexpr EscapeDefault backslash(char32_t c) noexcept { return EscapeDefault(State::Backslash, c); }
  static constexpr EscapeDefault unicode(char32_t c) noexcept { return EscapeDefault(State::Unicode, c); }

  constexpr Option<char32_t> next() noexcept {
    switch (state_) {
      case State::Backslash: state_ = State::Char; return U'\\';
      case State::Char: state_ = State::Done; return c_;
      case State::Unicode: return unicode_.next();
      case State::Done: break;
    }
    return None;
  }
  constexpr usize len() const noexcept {
    return state_ == State::Unicode ? unicode_.len() : static_cast<usize>(state_);
  }
  constexpr SizeHint size_hint() const noexcept { return SizeHint::exact(len()); }

  constexpr State state() const noexcept { return state_; }
  // The character of Char and Backslash.
  constexpr char32_t c() const noexcept { return c_; }
  // The escape of Unicode.
  constexpr const EscapeUnicode& unicode_escape() const noexcept { return unicode_; }

  constexpr unicode::IterCursor<EscapeDefault, char32_t> begin() noexcept {
    return unicode::IterCursor<EscapeDefault, char32_t>(this);
  }
  constexpr unicode::IterEnd end() const noexcept { return {}; }

 private:
  constexpr EscapeDefault(State s, char32_t c) noexcept : c_(c), state_(s), unicode_(c) {}

  char32_t c_;
  State state_;
  EscapeUnicode unicode_;
};

// What `Debug` shows of a character: an `EscapeDefault` built by the debug rules.
class EscapeDebug {
 public:
  explicit constexpr EscapeDebug(EscapeDefault e) noexcept : inner_(e) {}
  constexpr Option<char32_t> next() noexcept { return inner_.next(); }
  constexpr usize len() const noexcept { return inner_.len(); }
  constexpr SizeHint size_hint() const noexcept { return inner_.size_hint(); }
  constexpr const EscapeDefault& inner() const noexcept { return inner_; }

  constexpr unicode::IterCursor<EscapeDebug, char32_t> begin() noexcept {
    return unicode::IterCursor<EscapeDebug, char32_t>(this);
  }
  constexpr unicode::IterEnd end() const noexcept { return {}; }

 private:
  EscapeDefault inner_;
};

constexpr EscapeUnicode escape_unicode(char32_t c) noexcept { return EscapeUnicode(c); }

// Tab, carriage return and line feed as \t \r \n; backslash and both quotes behind a
// backslash; U+0020 to U+007E as themselves; everything else \u{...}.
constexpr EscapeDefault escape_default(char32_t c) noexcept {
  switch (c) {
    case U'\t': return EscapeDefault::backslash(U't');
    case U'\r': return EscapeDefault::backslash(U'r');
    case U'\n': return EscapeDefault::backslash(U'n');
    case U'\\':
    case U'\'':
    case U'"': return EscapeDefault::backslash(c);
    default: break;
  }
  if (c >= 0x20 && c <= 0x7E) return EscapeDefault::printable(c);
  return EscapeDefault::unicode(c);
}

namespace char_internal {
VREL_API EscapeDefault escape_debug_non_ascii(char32_t c, bool escape_grapheme_extended) noexcept;
}  // namespace char_internal

// The debug escape: like `escape_default`, but a printable character beyond ASCII stays as it
// is. With `escape_grapheme_extended`, a Grapheme_Extend character (a combining mark, which
// would otherwise join whatever was printed before it) gets the \u{...} form.
constexpr EscapeDefault escape_debug_ext(char32_t c, bool escape_grapheme_extended) noexcept {
  if (c >= 0x20 && c < 0x7F) {
    if (c == U'\\' || c == U'\'' || c == U'"') return EscapeDefault::backslash(c);
    return EscapeDefault::printable(c);
  }
  switch (c) {
    case U'\t': return EscapeDefault::backslash(U't');
    case U'\r': return EscapeDefault::backslash(U'r');
    case U'\n': return EscapeDefault::backslash(U'n');
    default: break;
  }
  if (c < 0x7F) return EscapeDefault::unicode(c);
  return char_internal::escape_debug_non_ascii(c, escape_grapheme_extended);
}

// The escape `Debug` of a character uses (grapheme extenders escaped).
constexpr EscapeDebug escape_debug(char32_t c) noexcept { return EscapeDebug(escape_debug_ext(c, true)); }

}  // namespace vrel::char_

namespace vrel::fmt {
#define VREL_ESCAPE_FMT(T)                                        \
  template <>                                                     \
  struct Display<T> {                                             \
    VREL_API static Result fmt(const T& e, Formatter& f);         \
  };                                                              \
  template <>                                                     \
  struct Debug<T> {                                               \
    VREL_API static Result fmt(const T& e, Formatter& f);         \
  };
VREL_ESCAPE_FMT(char_::EscapeUnicode)
VREL_ESCAPE_FMT(char_::EscapeDefault)
VREL_ESCAPE_FMT(char_::EscapeDebug)
#undef VREL_ESCAPE_FMT
template <>
struct Debug<char_::EscapeUnicode::State> {
  VREL_API static Result fmt(const char_::EscapeUnicode::State& s, Formatter& f);
};
}  // namespace vrel::fmt
