// Character escapes and `Debug` of a character.
#include "tests/support/sink.h"
#include "vrel/core/char/escape.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;
using vrel_test::show;

namespace {

// Drains `it`, checking at every step that `len`/`size_hint` count exactly what is left.
template <class It>
std::string drain_exact(It it) {
  std::string out;
  std::u32string chars;
  // The copy is drained first to learn the full sequence; the original is then stepped and
  // compared with it, which relies on the copy having its own position.
  It copy = it;
  while (Option<char32_t> c = copy.next()) chars += *c;
  // The bound is inclusive so that one extra round sees the empty iterator. For the two characters
  // of \n the hints are 2, 1 and 0, and the third next must return none.
  for (usize i = 0; i <= chars.size(); ++i) {
    EXPECT_EQ(it.size_hint(), unicode::SizeHint::exact(chars.size() - i));
    Option<char32_t> c = it.next();
    if (i == chars.size()) {
      EXPECT_TRUE(c.is_none());
      break;
    }
    EXPECT_EQ(*c, chars[i]);
  }
  // Each char32_t is rendered through Display to turn it into UTF-8, so the result can be compared
  // with the narrow strings in the tables.
  for (char32_t c : chars) out += show<"{}">(c);
  return out;
}

}  // namespace

TEST(CharEscape, TheThreeForms) {
  struct Case {
    char32_t c;
    const char* unicode;
    const char* default_;
    const char* debug;
  };
  const Case cases[] = {
      {U'a', "\\u{61}", "a", "a"},
      {U'\0', "\\u{0}", "\\u{0}", "\\u{0}"},
      {U'\t', "\\u{9}", "\\t", "\\t"},
      {U'\r', "\\u{d}", "\\r", "\\r"},
      {U'\n', "\\u{a}", "\\n", "\\n"},
      {U'\\', "\\u{5c}", "\\\\", "\\\\"},
      {U'\'', "\\u{27}", "\\'", "\\'"},
      {U'"', "\\u{22}", "\\\"", "\\\""},
      {U' ', "\\u{20}", " ", " "},
      {U'~', "\\u{7e}", "~", "~"},
      {U'\x7F', "\\u{7f}", "\\u{7f}", "\\u{7f}"},
      {U'\x1B', "\\u{1b}", "\\u{1b}", "\\u{1b}"},
      {U'é', "\\u{e9}", "\\u{e9}", "é"},
      {U'\u0301', "\\u{301}", "\\u{301}", "\\u{301}"},  // grapheme extender
      {U'\u00AD', "\\u{ad}", "\\u{ad}", "\\u{ad}"},     // format character
      {U'\u00A0', "\\u{a0}", "\\u{a0}", "\\u{a0}"},
      {U'\U0001F600', "\\u{1f600}", "\\u{1f600}", "\U0001F600"},
      {U'\U0010FFFF', "\\u{10ffff}", "\\u{10ffff}", "\\u{10ffff}"},
      // Not scalars: never written as themselves.
      {static_cast<char32_t>(0xD800), "\\u{d800}", "\\u{d800}", "\\u{d800}"},
      {static_cast<char32_t>(0x110000), "\\u{110000}", "\\u{110000}", "\\u{110000}"},
      {static_cast<char32_t>(0xFFFFFFFF), "\\u{ffffffff}", "\\u{ffffffff}", "\\u{ffffffff}"},
  };
  for (const auto& k : cases) {
    // The unicode form labels failures because it is plain ASCII and differs for each row, even
    // where the character itself cannot be printed.
    EXPECT_EQ(drain_exact(char_::escape_unicode(k.c)), k.unicode) << k.unicode;
    EXPECT_EQ(drain_exact(char_::escape_default(k.c)), k.default_) << k.unicode;
    EXPECT_EQ(drain_exact(char_::escape_debug(k.c)), k.debug) << k.unicode;
    // Display must give the same text as draining the iterator one character at a time.
    EXPECT_EQ(show<"{}">(char_::escape_unicode(k.c)), k.unicode);
    EXPECT_EQ(show<"{}">(char_::escape_default(k.c)), k.default_);
    EXPECT_EQ(show<"{}">(char_::escape_debug(k.c)), k.debug);
  }
  // Without the grapheme-extend escape, a combining mark is printable.
  EXPECT_EQ(show<"{}">(char_::escape_debug_ext(U'\u0301', false)), "\u0301");
}

TEST(CharEscape, DisplayWritesWhatIsLeft) {
  auto e = char_::escape_unicode(U'\u2603');
  e.next();
  e.next();
  // Two next calls have taken the backslash and the u, so only the braces and digits remain.
  // Rendering twice shows that Display does not advance the iterator.
  EXPECT_EQ(show<"{}">(e), "{2603}");
  EXPECT_EQ(show<"{}">(e), "{2603}");
  auto d = char_::escape_default(U'\n');
  d.next();
  EXPECT_EQ(show<"{}">(d), "n");
}

TEST(CharEscape, DebugShowsTheState) {
  auto e = char_::escape_unicode(U'a');
  // The index counts hex digits down to 0 from the most significant. U+0061 needs two digits, so
  // it starts at 1.
  EXPECT_EQ(show<"{:?}">(e), "EscapeUnicode { c: 'a', state: Backslash, hex_digit_idx: 1 }");
  // These three calls yield the backslash, the u and the opening brace, which leaves the first hex
  // digit next.
  for (int i = 0; i < 3; ++i) e.next();
  EXPECT_EQ(show<"{:?}">(e), "EscapeUnicode { c: 'a', state: Value, hex_digit_idx: 1 }");
  e.next();
  EXPECT_EQ(show<"{:?}">(e), "EscapeUnicode { c: 'a', state: Value, hex_digit_idx: 0 }");
  e.next();
  // Taking the last digit, at index 0, changes the state and not the index, so the index stays 0
  // through RightBrace and Done.
  EXPECT_EQ(show<"{:?}">(e), "EscapeUnicode { c: 'a', state: RightBrace, hex_digit_idx: 0 }");
  e.next();
  EXPECT_EQ(show<"{:?}">(e), "EscapeUnicode { c: 'a', state: Done, hex_digit_idx: 0 }");

  EXPECT_EQ(show<"{:?}">(char_::escape_default(U'a')), "EscapeDefault { state: Char('a') }");
  EXPECT_EQ(show<"{:?}">(char_::escape_default(U'\t')), "EscapeDefault { state: Backslash('t') }");
  EXPECT_EQ(show<"{:?}">(char_::escape_default(U'\0')),
            "EscapeDefault { state: Unicode(EscapeUnicode { c: '\\u{0}', state: Backslash, hex_digit_idx: 0 }) }");
  auto d = char_::escape_default(U'a');
  d.next();
  EXPECT_EQ(show<"{:?}">(d), "EscapeDefault { state: Done }");
  // The debug escape wraps the default escape's state machine; é is printable, so it is held there
  // as a plain Char.
  EXPECT_EQ(show<"{:?}">(char_::escape_debug(U'é')), "EscapeDebug(EscapeDefault { state: Char('é') })");
}

TEST(CharDebug, QuotedWithTheDebugEscape) {
  struct Case {
    char32_t c;
    const char* out;
  };
  // Both quote characters are escaped, although only the single quote could end the literal.
  const Case cases[] = {
      {U'a', "'a'"},          {U'\'', "'\\''"},         {U'"', "'\\\"'"},    {U'\\', "'\\\\'"},
      {U'\n', "'\\n'"},       {U'\0', "'\\u{0}'"},      {U'é', "'é'"},       {U'\u0301', "'\\u{301}'"},
      {U'\u200B', "'\\u{200b}'"}, {U'\U0001F600', "'\U0001F600'"},
  };
  for (const auto& k : cases) EXPECT_EQ(show<"{:?}">(k.c), k.out);
}
