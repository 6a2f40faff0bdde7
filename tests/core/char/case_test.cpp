// The case-mapping iterators and the final-sigma test.
#include "tests/support/sink.h"
#include "vrel/core/char/case.h"
#include "vrel/core/char/classify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vrel;
using char_::CaseMappingIter;
using vrel_test::show;

namespace {

// Exercises the case-mapping iterators from both ends, their Display and Debug text, the
// final-sigma test and a few character predicates. The iterators carry state, so the order of next
// and next_back calls within a test decides each expected value. The drain helper takes its
// iterator by value, so it can consume a temporary and append each character to one string for
// comparison.
template <class It>
std::u32string drain(It it) {
  std::u32string out;
  for (char32_t c : it) out += c;
  return out;
}

}  // namespace

TEST(CaseMappingIter, StateFollowsThePaddingAndSizeHintIsExact) {
  struct Case {
    // A mapping has three slots padded with zeros at the end; the starting state comes from how
    // many slots remain once that padding is dropped.
    unicode::CaseMapping m;
    CaseMappingIter::State state;
    std::u32string chars;
  };
  const Case cases[] = {
      {{{U'F', U'F', U'I'}}, CaseMappingIter::State::Three, U"FFI"},
      {{{U'i', U'\u0307', 0}}, CaseMappingIter::State::Two, U"i\u0307"},
      {{{U'a', 0, 0}}, CaseMappingIter::State::One, U"a"},
      // A mapping to U+0000 itself is still one character.
      {{{0, 0, 0}}, CaseMappingIter::State::One, std::u32string(1, U'\0')},
  };
  for (const auto& k : cases) {
    CaseMappingIter it(k.m);
    EXPECT_EQ(it.state(), k.state);
    std::u32string got;
    // The loop has no condition and ends only when next returns none. For "a" the hints checked
    // are 1 and then 0, so the hint is also tested on an exhausted iterator.
    for (usize left = k.chars.size();; --left) {
      EXPECT_EQ(it.size_hint(), unicode::SizeHint::exact(left));
      Option<char32_t> c = it.next();
      if (!c) break;
      got += *c;
    }
    EXPECT_EQ(got, k.chars);
    EXPECT_EQ(it.state(), CaseMappingIter::State::Zero);
    // Calling next again after the end must keep returning none.
    EXPECT_TRUE(it.next().is_none());
  }
}

TEST(CaseMappingIter, BothEnds) {
  auto up = char_::to_uppercase(U'\uFB03');
  EXPECT_EQ(up.next_back(), Option<char32_t>(U'I'));
  EXPECT_EQ(up.next(), Option<char32_t>(U'F'));
  EXPECT_EQ(up.len(), 1u);
  EXPECT_EQ(up.next_back(), Option<char32_t>(U'F'));
  EXPECT_TRUE(up.next_back().is_none());
  EXPECT_TRUE(up.next().is_none());
}

TEST(ToLowercaseToUppercase, Mappings) {
  // U+0130 lowercases to two characters, i followed by the combining dot U+0307.
  EXPECT_EQ(drain(char_::to_lowercase(U'\u0130')), U"i\u0307");
  EXPECT_EQ(drain(char_::to_uppercase(U'ß')), U"SS");
  EXPECT_EQ(drain(char_::to_uppercase(U'\uFB03')), U"FFI");
  EXPECT_EQ(drain(char_::to_lowercase(U'5')), U"5");
  EXPECT_EQ(drain(char_::to_lowercase(U'Q')), U"q");
  EXPECT_EQ(drain(char_::to_uppercase(U'\u03C2')), U"\u03A3");
}

TEST(ToLowercaseToUppercase, DisplayWritesWhatIsLeftWithoutTakingIt) {
  auto up = char_::to_uppercase(U'ß');
  EXPECT_EQ(show<"{}">(up), "SS");
  EXPECT_EQ(show<"{}">(up), "SS");
  up.next();
  EXPECT_EQ(show<"{}">(up), "S");
  up.next();
  EXPECT_EQ(show<"{}">(up), "");
  // One write_char per character.
  vrel_test::RecordingSink sink;
  ASSERT_TRUE(fmt::write<"{}">(sink, char_::to_uppercase(U'\uFB03')).is_ok());
  EXPECT_EQ(sink.out, "FFI");
  EXPECT_EQ(sink.writes, 3u);
}

TEST(ToLowercaseToUppercase, DebugShowsTheState) {
  auto up = char_::to_uppercase(U'\uFB03');
  EXPECT_EQ(show<"{:?}">(up), "ToUppercase(Three('F', 'F', 'I'))");
  up.next();
  // Taking the first F moves the remaining characters down, so Three('F', 'F', 'I') becomes
  // Two('F', 'I').
  EXPECT_EQ(show<"{:?}">(up), "ToUppercase(Two('F', 'I'))");
  EXPECT_EQ(show<"{:?}">(char_::to_lowercase(U'\u0130')), "ToLowercase(Two('i', '\\u{307}'))");
  auto low = char_::to_lowercase(U'A');
  EXPECT_EQ(show<"{:?}">(low), "ToLowercase(One('a'))");
  low.next();
  EXPECT_EQ(show<"{:?}">(low), "ToLowercase(Zero)");
  EXPECT_EQ(show<"{:#?}">(char_::to_lowercase(U'A')), "ToLowercase(\n    One(\n        'a',\n    ),\n)");
}

TEST(FinalSigma, LooksPastCaseIgnorablesBothWays) {
  struct Case {
    const char* text;
    // True needs a cased letter before the sigma and none after it, skipping case-ignorable
    // characters such as the full stop, the apostrophe and U+0301. In "a'.Σ.'" the search back
    // reaches a and the search forward reaches the end, so it is final. In "1Σ" the digit is not
    // cased, so it is not.
    bool final;
  };
  // The sigma is the first U+03A3 of each text.
  const Case cases[] = {
      {"ΟΔΟΣ", true},       {"Σ", false},        {"ΣΑ", false},       {"aΣ'", true},
      {"aΣb", false},       {"a.Σ", true},       {"a'.Σ.'", true},    {"aΣ'b", false},
      {"1Σ", false},        {"ΟΔΟΣ ΟΔΟΣ", true}, {"ab\u0301Σ", true}, {"Σ\u0301a", false},
  };
  for (const auto& k : cases) {
    std::string t = k.text;
    usize i = t.find("Σ");
    ASSERT_NE(i, std::string::npos);
    EXPECT_EQ(char_::char_internal::is_final_sigma(Str::from_raw_parts(t.data(), t.size()), i), k.final) << t;
  }
}

TEST(Classify, AlphanumericAndAscii) {
  EXPECT_TRUE(char_::is_alphanumeric(U'7'));
  EXPECT_TRUE(char_::is_alphanumeric(U'\u2167'));  // Roman numeral eight: numeric, and alphabetic too
  EXPECT_TRUE(char_::is_alphanumeric(U'ж'));
  EXPECT_FALSE(char_::is_alphanumeric(U'_'));
  EXPECT_FALSE(char_::is_alphanumeric(U'\u0301'));
  EXPECT_TRUE(char_::is_ascii(U'\x7F'));
  EXPECT_FALSE(char_::is_ascii(U'\u0080'));
}
