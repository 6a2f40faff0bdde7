// Text escapes and `Debug` of a text.
#include "tests/support/sink.h"
#include "vrel/core/str/escape.h"
#include "vrel/core/str/internal/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vrel;
using vrel_test::show;

namespace {

// Records every call by kind: "s:<text>" for write_str, "c:<char>" for write_char.
struct CallLog final : fmt::Write {
  // Kept in call order, so a test can tell a run sent in one write from the same characters sent
  // one by one.
  std::vector<std::string> calls;
  fmt::Result write_str(Str s) override {
    calls.push_back("s:" + std::string(s.data(), s.len()));
    return Ok();
  }
  fmt::Result write_char(char32_t c) override {
    u8 buf[4];
    usize n = str::encode_utf8_raw(c, buf);
    calls.push_back("c:" + std::string(reinterpret_cast<char*>(buf), n));
    return Ok();
  }
};

// `strlen` stops at the first zero byte, so a text containing U+0000 has to be built with an
// explicit length instead.
Str S(const char* p) { return Str::from_raw_parts(p, strlen(p)); }

// Takes the iterator by value and joins what it yields, so the result can be compared with the
// formatted output of the same escape.
template <class It>
std::string drain(It it) {
  std::string out;
  for (char32_t c : it) out += show<"{}">(c);
  return out;
}

}  // namespace

TEST(StrDebug, QuotesAndEscapes) {
  struct Case {
    const char* text;
    const char* out;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\tb\"c'd", "\"a\\tb\\\"c\\'d\""},
      {"\u0301", "\"\\u{301}\""},
      {"e\u0301", "\"e\\u{301}\""},  // every grapheme extender, not only the first
      {"é", "\"é\""},
      {"back\\slash\r\n", "\"back\\\\slash\\r\\n\""},
      {"\x7F\u00AD\u200B\uFEFF", "\"\\u{7f}\\u{ad}\\u{200b}\\u{feff}\""},
      {"日本\U0001F600", "\"日本\U0001F600\""},
  };
  for (const auto& k : cases) EXPECT_EQ(show<"{:?}">(S(k.text)), k.out) << k.text;
  // U+0000 inside a text.
  const char nul[] = {'a', '\0', 'b'};
  EXPECT_EQ(show<"{:?}">(Str::from_raw_parts(nul, 3)), "\"a\\u{0}b\"");
}

TEST(StrDebug, UnescapedRunsGoOutInOneWrite) {
  CallLog log;
  // "ab" goes out as one run, then the tab as two single characters. "cé" is the next run, and
  // U+0301 follows as seven characters. The run after that last escape is empty but is still
  // written, hence the bare "s:" before the closing quote.
  ASSERT_TRUE(fmt::write<"{:?}">(log, Str("ab\tcé\u0301")).is_ok());
  EXPECT_EQ(log.calls, (std::vector<std::string>{"c:\"", "s:ab", "c:\\", "c:t", "s:cé", "c:\\", "c:u", "c:{", "c:3",
                                                 "c:0", "c:1", "c:}", "s:", "c:\""}));
}

TEST(StrDebug, SinkErrorStopsOutput) {
  // Going by the call pattern above, this text needs nine writes: two quotes, three runs and two
  // escapes of two characters. Each limit from 0 to 5 therefore fails partway, and a count equal
  // to the limit shows that output stopped there.
  for (size_t n = 0; n < 6; ++n) {
    vrel_test::RecordingSink sink;
    sink.fail_after = n;
    EXPECT_TRUE(fmt::write<"{:?}">(sink, Str("x\ny\tz")).is_err()) << n;
    EXPECT_EQ(sink.writes, n);
  }
}

TEST(StrEscape, TheThreeForms) {
  struct Case {
    const char* text;
    const char* debug;
    const char* default_;
    const char* unicode;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"ab", "ab", "ab", "\\u{61}\\u{62}"},
      {"tab\there", "tab\\there", "tab\\there", nullptr},
      {"\u0301\u0301", "\\u{301}\u0301", "\\u{301}\\u{301}", "\\u{301}\\u{301}"},  // only the first
      {"é\n", "é\\n", "\\u{e9}\\n", "\\u{e9}\\u{a}"},
      {"'\"", "\\'\\\"", "\\'\\\"", "\\u{27}\\u{22}"},
  };
  for (const auto& k : cases) {
    // Iterating and formatting must give the same text, so each form is checked both ways.
    EXPECT_EQ(drain(str::escape_debug(S(k.text))), k.debug);
    EXPECT_EQ(show<"{}">(str::escape_debug(S(k.text))), k.debug);
    EXPECT_EQ(drain(str::escape_default(S(k.text))), k.default_);
    EXPECT_EQ(show<"{}">(str::escape_default(S(k.text))), k.default_);
    // A null `unicode` skips that form for the row.
    if (k.unicode) {
      EXPECT_EQ(drain(str::escape_unicode(S(k.text))), k.unicode);
      EXPECT_EQ(show<"{}">(str::escape_unicode(S(k.text))), k.unicode);
    }
  }
}

TEST(StrEscape, PartlyTakenAndBounds) {
  auto e = str::escape_debug("\u0301\u0301x");
  std::string all = show<"{}">(e);
  usize total = 0;
  // Counts on a copy, leaving `e` at its start: seven characters for the escaped mark, then the
  // second mark and x, nine in total.
  for (auto c = e; c.next();) ++total;
  // Runs up to and including `total`, so the bounds are also checked on the exhausted iterator,
  // and `next` is called once more past the end.
  for (usize taken = 0; taken <= total; ++taken) {
    unicode::SizeHint h = e.size_hint();
    EXPECT_LE(h.lower, total - taken);
    ASSERT_TRUE(h.upper.is_some());
    EXPECT_GE(*h.upper, total - taken);
    // Backslash, u and the opening brace have been taken by now.
    if (taken == 3) {
      EXPECT_EQ(show<"{}">(e), "301}\u0301x");  // the rest of the first escape, then as-is
    }
    e.next();
  }
  EXPECT_EQ(all, "\\u{301}\u0301x");
  EXPECT_EQ(e.size_hint(), unicode::SizeHint::exact(0));
}

TEST(StrEscape, DebugShowsTheState) {
  auto e = str::escape_default("\nb");
  // Nothing has been taken yet, so the newline is still in `rest` and `front` has no escape in
  // progress.
  EXPECT_EQ(show<"{:?}">(e), "EscapeDefault(Escapes { front: EscapeDefault { state: Done }, rest: \"\\nb\" })");
  e.next();  // the backslash of \n is out: 'n' is pending, "b" is left
  EXPECT_EQ(show<"{:?}">(e), "EscapeDefault(Escapes { front: EscapeDefault { state: Char('n') }, rest: \"b\" })");
  EXPECT_EQ(show<"{:?}">(str::escape_debug("")), "EscapeDebug(Escapes { front: EscapeDefault { state: Done }, rest: \"\" })");
  // Searching backwards from position 0 can match only at the start, so this compares the prefix
  // and leaves the state unchecked.
  EXPECT_EQ(show<"{:?}">(str::escape_unicode("é")).rfind("EscapeUnicode(Escapes {", 0), 0u);
}
