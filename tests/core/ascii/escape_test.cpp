// The byte escape.
#include "tests/support/sink.h"
#include "vrel/core/ascii/escape.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;
using vrel_test::show;

namespace {

// Takes the iterator by value, so reading it to the end leaves the caller's copy untouched for
// further checks.
std::string drain(ascii::EscapeDefault e) {
  std::string out;
  for (u8 b : e) out += static_cast<char>(b);
  return out;
}

}  // namespace

TEST(AsciiEscape, EveryByte) {
  for (int b = 0; b < 256; ++b) {
    std::string want;
    switch (b) {
      case '\t': want = "\\t"; break;
      case '\r': want = "\\r"; break;
      case '\n': want = "\\n"; break;
      case '\\': want = "\\\\"; break;
      case '\'': want = "\\'"; break;
      case '"': want = "\\\""; break;
      default:
        if (b >= 0x20 && b <= 0x7E) {
          want = std::string(1, static_cast<char>(b));
        } else {
          // Control bytes and those from 0x7F up become a backslash, an x and two lower-case hex
          // digits, four characters in total.
          char buf[8];
          snprintf(buf, sizeof buf, "\\x%02x", b);
          want = buf;
        }
    }
    auto e = ascii::escape_default(static_cast<u8>(b));
    EXPECT_EQ(e.size_hint(), unicode::SizeHint::exact(want.size())) << b;
    EXPECT_EQ(drain(e), want) << b;
    EXPECT_EQ(show<"{}">(e), want) << b;
  }
  EXPECT_EQ(drain(ascii::escape_default(0x9D)), "\\x9d");
  EXPECT_EQ(drain(ascii::escape_default('\t')), "\\t");
}

TEST(AsciiEscape, BothEndsLastAndDisplay) {
  // The four characters \x9d are eaten from both ends: d from the back, the backslash from the
  // front, leaving "x9".
  auto e = ascii::escape_default(0x9D);
  EXPECT_EQ(e.next_back(), Option<u8>(u8('d')));
  EXPECT_EQ(e.next(), Option<u8>(u8('\\')));
  EXPECT_EQ(e.size_hint(), unicode::SizeHint::exact(2));
  EXPECT_EQ(show<"{}">(e), "x9");
  // Printed twice on purpose: Display shows what remains without consuming it.
  EXPECT_EQ(show<"{}">(e), "x9");
  EXPECT_EQ(e.last(), Option<u8>(u8('9')));
  // Taking the last item runs through the rest, so the x is gone as well.
  EXPECT_TRUE(e.next().is_none());
  EXPECT_EQ(e.size_hint(), unicode::SizeHint::exact(0));
  EXPECT_TRUE(ascii::escape_default('a').last() == Option<u8>(u8('a')));
  auto t = ascii::escape_default('\t');
  // A tab escapes to two characters, so two steps exhaust it and nothing is left for last().
  t.next();
  t.next();
  EXPECT_TRUE(t.last().is_none());
}

TEST(AsciiEscape, Debug) {
  EXPECT_EQ(show<"{:?}">(ascii::escape_default('a')), "EscapeDefault { .. }");
  // The text has 20 characters, so a width of 22 puts two spaces before it.
  EXPECT_EQ(show<"{:>22?}">(ascii::escape_default('a')), "  EscapeDefault { .. }");
}
