// The text iterators, their ends, range-for use and Debug forms.
#include "tests/support/sink.h"
#include "vrel/core/str/ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vrel;
using vrel_test::show;

namespace {

// The characters start at byte offsets 0, 1, 3 and 6, and the text is 10 bytes long; the offsets
// expected below rest on these widths.
const Str MIXED = "a\u00e9\u20ac\U0001F600";  // 1, 2, 3 and 4 bytes

TEST(Chars, BothEndsAndRangeFor) {
  std::u32string fwd;
  for (char32_t c : MIXED.chars()) fwd += c;
  EXPECT_EQ(fwd, U"a\u00e9\u20ac\U0001F600");

  // Both ends consume one shared range. Once the back has given up the last character and the
  // front the first, bytes 1..6 remain, which as_str shows; two more calls empty it for both ends.
  str::Chars it = MIXED.chars();
  EXPECT_EQ(it.next_back(), Option<char32_t>(U'\U0001F600'));
  EXPECT_EQ(it.next(), Option<char32_t>(U'a'));
  EXPECT_TRUE(it.as_str() == "\u00e9\u20ac");
  EXPECT_EQ(it.next_back(), Option<char32_t>(U'\u20ac'));
  EXPECT_EQ(it.next(), Option<char32_t>(U'\u00e9'));
  EXPECT_TRUE(it.next().is_none());
  EXPECT_TRUE(it.next_back().is_none());
  // Counts characters, so 4, not the 10 bytes.
  EXPECT_EQ(MIXED.chars().count(), 4u);
}

TEST(CharIndices, OffsetsFromBothEnds) {
  std::vector<std::pair<usize, char32_t>> got;
  for (auto [i, c] : MIXED.char_indices()) got.emplace_back(i, c);
  // Each offset is the sum of the widths before it: 0, then 1, 1 + 2 and 3 + 3.
  const std::vector<std::pair<usize, char32_t>> want = {{0, U'a'}, {1, U'\u00e9'}, {3, U'\u20ac'}, {6, U'\U0001F600'}};
  EXPECT_EQ(got, want);
  str::CharIndices it = MIXED.char_indices();
  // From the back the offset is still where the character starts, 6 rather than the end at 10, and
  // taking from one end does not shift the offsets seen from the other.
  EXPECT_EQ(it.next_back(), Option<str::IndexedChar>(str::IndexedChar{6, U'\U0001F600'}));
  EXPECT_EQ(it.next(), Option<str::IndexedChar>(str::IndexedChar{0, U'a'}));
  EXPECT_EQ(it.next_back(), Option<str::IndexedChar>(str::IndexedChar{3, U'\u20ac'}));
}

TEST(Bytes, BothEnds) {
  str::Bytes b = Str("hi!").bytes();
  EXPECT_EQ(b.next_back(), Option<u8>(u8{'!'}));
  // The length is what is left: three bytes less the one taken from the back.
  EXPECT_EQ(b.len(), 2u);
  EXPECT_EQ(b.next(), Option<u8>(u8{'h'}));
}

TEST(EncodeUtf16, SurrogatePairs) {
  std::vector<u16> units;
  for (u16 u : Str("a\U0001F600\u20ac").encode_utf16()) units.push_back(u);
  // U+1F600 lies above 0xFFFF, so it takes two units: less 0x10000 it is 0xF600, whose upper ten
  // bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
  EXPECT_EQ(units, (std::vector<u16>{0x61, 0xD83D, 0xDE00, 0x20AC}));
}

TEST(TextIterators, DebugForms) {
  str::Chars c = Str("ab").chars();
  EXPECT_EQ(show<"{:?}">(c), "Chars(['a', 'b'])");
  // The Debug form shows what is left, so a consumed character disappears from it.
  c.next();
  EXPECT_EQ(show<"{:?}">(c), "Chars(['b'])");
  str::CharIndices ci = Str("ab").char_indices();
  ci.next();
  EXPECT_EQ(show<"{:?}">(ci), "CharIndices { front_offset: 1, iter: Chars(['b']) }");
  EXPECT_EQ(show<"{:?}">(Str("hi").bytes()), "Bytes([104, 105])");
  EXPECT_EQ(show<"{:?}">(Str("hi").encode_utf16()), "EncodeUtf16 { .. }");
  // A split that has not been advanced: both ends span the 3 bytes of the text, and the encoded
  // needle is the comma's one byte, 44, with the rest of the four-byte array zero.
  EXPECT_EQ(show<"{:?}">(Str("a,b").split(U',')),
            "Split(SplitInternal { start: 0, end: 3, matcher: CharSearcher { haystack: \"a,b\", finger: 0, "
            "finger_back: 3, needle: ',', utf8_size: 1, utf8_encoded: [44, 0, 0, 0] }, allow_trailing_empty: true, "
            "finished: false })");
  EXPECT_EQ(show<"{:?}">(Str("a").split_whitespace()),
            "SplitWhitespace { inner: Split(SplitInternal { start: 0, end: 1, matcher: CharPredicateSearcher { "
            "haystack: \"a\", char_indices: CharIndices { front_offset: 0, iter: Chars(['a']) } }, "
            "allow_trailing_empty: true, finished: false }) }");
  EXPECT_EQ(show<"{:?}">(Str("a").split_ascii_whitespace()),
            "SplitAsciiWhitespace { inner: Split(SplitInternal { start: 0, end: 1, matcher: CharPredicateSearcher { "
            "haystack: \"a\", char_indices: CharIndices { front_offset: 0, iter: Chars(['a']) } }, "
            "allow_trailing_empty: true, finished: false }) }");
  // Searching backwards from position 0 can match only at the start, so this checks a prefix and
  // leaves the rest of the form open.
  EXPECT_EQ(show<"{:?}">(Str("x").lines_any()).rfind("LinesAny(Lines(SplitTerminator(SplitInternal {", 0), 0u);
  const std::string lines = show<"{:?}">(Str("x").lines());
  EXPECT_EQ(lines.rfind("Lines(SplitTerminator(SplitInternal { start: 0, end: 1, matcher: CharSearcher {", 0), 0u)
      << lines;
}

}  // namespace
