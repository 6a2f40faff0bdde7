// Case conversion of whole texts: the mappings that change length, the final-sigma rule, the
// allocation rule, and the whole against its characters over every scalar.
#include "tests/support/sink.h"
#include "vrel/alloc/str.h"
#include "vrel/alloc/string.h"
#include "vrel/core/char/case.h"
#include "vrel/core/str/ops.h"

#include "vrel/vrel.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;


namespace {

Str V(const std::string& s) { return Str::from_raw_parts(s.data(), s.size()); }

TEST(StrCase, Lowercase) {
  const std::pair<Str, Str> cases[] = {
      {"Hello, WORLD 123!", "hello, world 123!"},
      {"ΟΔΟΣ", "οδος"},               // word-final
      {"Σ", "σ"},                     // nothing cased before it
      {"ΣΑ", "σα"},                   // nothing before, a letter after
      {"ΑΣ'", "ας'"},                 // the apostrophe is skipped, then the end
      {"ΑΣ\u0301", "ας\u0301"},       // so is a combining mark
      {"ΑΣ.Β", "ασ.β"},               // past the full stop comes a letter
      {"ΑΣ Β", "ας β"},               // the space is not skipped: the word ends
      {"Α Σ", "α σ"},                 // nor backwards
      {"ΣΣΣ", "σσς"},                 // sigmas are cased letters themselves
      {"İ", "i\u0307"},               // one character to two
      {"\u1E9E \u00DF \u2126 \u212A", "\u00DF \u00DF \u03C9 k"},  // capital sharp s, Ohm and Kelvin signs (shorter)
      {"ÀÉÎ\U00010400", "àéî\U00010428"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(vrel_test::str(str::to_lowercase(in)), vrel_test::str(want)) << vrel_test::str(in);
    EXPECT_EQ(vrel_test::str(String::from(in).to_lowercase()), vrel_test::str(want)) << vrel_test::str(in);
  }
}

TEST(StrCase, Uppercase) {
  const std::pair<Str, Str> cases[] = {
      {"Hello, world 123!", "HELLO, WORLD 123!"},
      {"ß", "SS"},
      {"ﬃ", "FFI"},
      {"ŉ", "ʼN"},
      {"\u0390", "\u0399\u0308\u0301"},  // one to three
      {"straße", "STRASSE"},
      {"ıi", "II"},
      {"οδος σ", "ΟΔΟΣ Σ"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(vrel_test::str(str::to_uppercase(in)), vrel_test::str(want)) << vrel_test::str(in);
    EXPECT_EQ(vrel_test::str(String::from(in).to_uppercase()), vrel_test::str(want)) << vrel_test::str(in);
  }
}

TEST(StrCase, OneAllocationOfTheInputLength) {
  EXPECT_EQ(str::to_lowercase("").capacity(), 0u);
  EXPECT_EQ(str::to_uppercase("").capacity(), 0u);
  struct Case {
    String (*f)(Str);
    Str in;
    usize len;
  };
  const Case same_length[] = {
      {str::to_lowercase, "MiXeD cAsE", 10}, {str::to_uppercase, "ß", 2},     {str::to_uppercase, "ﬃ", 3},
      {str::to_lowercase, "ΟΔΟΣ", 8},        {str::to_lowercase, "\u2126", 2}, {str::to_ascii_uppercase, "aé", 3},
  };
  for (const Case& c : same_length) {
    String s = c.f(c.in);
    EXPECT_EQ(s.len(), c.len) << vrel_test::str(c.in);
    EXPECT_EQ(s.capacity(), c.in.len()) << vrel_test::str(c.in);
  }
  // Longer than the input: the buffer grows, by the ordinary growth rule.
  String longer = str::to_lowercase("İİ");
  EXPECT_EQ(vrel_test::str(longer), "i\u0307i\u0307");
  EXPECT_EQ(longer.capacity(), 8u);
}

// Text of ASCII around one other character, at every length and alignment up to a few words:
// the word loop, its byte tail, and (after a character whose mapping is longer, which uses up
// the spare room) the character path that takes over for ASCII must all agree.
TEST(StrCase, AsciiRunsAroundOtherCharacters) {
  const std::string ascii = "The Quick Brown Fox Jumps Over The Lazy Dog @[`{ 0123456789";
  const char* middles[] = {"", "é", "İ", "ß", "ﬃ", "Σ", "\xF0\x90\x90\x80"};
  for (const char* mid : middles) {
    for (usize pre = 0; pre < 40; ++pre) {
      for (usize post : {0u, 1u, 15u, 16u, 17u, 40u}) {
        for (usize align = 0; align < 8; align += 3) {
          const std::string buf = std::string(align, '#') + ascii.substr(0, pre) + mid + ascii.substr(0, post);
          const Str s = V(buf).slice_unchecked(align, buf.size());
          std::string lower, upper;
          for (char32_t c : s.chars()) {
            String one;
            if (c == U'Σ') {
              // (The rule itself is tested above; here only the run handling matters.)
              one.push(char_::char_internal::is_final_sigma(s, static_cast<usize>(s.find(U'Σ').unwrap()))
                           ? U'ς'
                           : U'σ');
            } else {
              for (char32_t m : char_::to_lowercase(c)) one.push(m);
            }
            lower += vrel_test::str(one);
            one.clear();
            for (char32_t m : char_::to_uppercase(c)) one.push(m);
            upper += vrel_test::str(one);
          }
          ASSERT_EQ(vrel_test::str(str::to_lowercase(s)), lower) << buf;
          ASSERT_EQ(vrel_test::str(str::to_uppercase(s)), upper) << buf;
        }
      }
    }
  }
}

TEST(StrCase, AsciiOnly) {
  const std::string in = "Mixed ÄSCII and ÜTF-8 text, long enough for words: ABCXYZ abcxyz @[`{";
  EXPECT_EQ(vrel_test::str(str::to_ascii_lowercase(V(in))), "mixed Äscii and Ütf-8 text, long enough for words: abcxyz abcxyz @[`{");
  EXPECT_EQ(vrel_test::str(str::to_ascii_uppercase(V(in))), "MIXED ÄSCII AND ÜTF-8 TEXT, LONG ENOUGH FOR WORDS: ABCXYZ ABCXYZ @[`{");
  // Every byte value, in every position of a word.
  std::string all;
  for (int b = 0; b < 0x80; ++b) all += static_cast<char>(b);
  std::string want_lower = all, want_upper = all;
  for (char& c : want_lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  for (char& c : want_upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  EXPECT_EQ(vrel_test::str(str::to_ascii_lowercase(V(all))), want_lower);
  EXPECT_EQ(vrel_test::str(str::to_ascii_uppercase(V(all))), want_upper);
  EXPECT_EQ(vrel_test::str(str::to_lowercase(V(all))), want_lower);
  EXPECT_EQ(vrel_test::str(str::to_uppercase(V(all))), want_upper);
}

// The whole text in one string against each character's own mapping. The one capital sigma
// sits between U+03A2 (unassigned: neither cased nor case-ignorable) and a letter, so it is
// not final and maps to σ just as the character does alone.
TEST(StrCase, EveryScalarMapsAsItsCharacter) {
  String all;
  for (u32 c = 0; c <= 0x10FFFF; ++c)
    if (c < 0xD800 || c > 0xDFFF) all.push(static_cast<char32_t>(c));
  String lower, upper;
  for (char32_t c : all.as_str().chars()) {
    for (char32_t m : char_::to_lowercase(c)) lower.push(m);
    for (char32_t m : char_::to_uppercase(c)) upper.push(m);
  }
  EXPECT_TRUE(str::to_lowercase(all) == lower);
  EXPECT_TRUE(str::to_uppercase(all) == upper);
}

// Replacing matches lives beside the case conversions: both build a new text from a borrowed one.
TEST(StrReplace, AllAndFirstN) {
  struct Case {
    const char* text;
    const char* all;  // every "ab" -> "X"
    const char* first1;
  };
  const Case cases[] = {
      {"", "", ""},
      {"ab", "X", "X"},
      {"abab-ab", "XX-X", "Xab-ab"},
      {"a\u00e9b", "a\u00e9b", "a\u00e9b"},
      {"aab\u00e9abb", "aX\u00e9Xb", "aX\u00e9abb"},
  };
  for (const Case& k : cases) {
    EXPECT_TRUE(str::replace(V(k.text), "ab", "X") == V(k.all)) << k.text;
    EXPECT_TRUE(str::replacen(V(k.text), "ab", "X", 1) == V(k.first1)) << k.text;
    EXPECT_TRUE(str::replacen(V(k.text), "ab", "X", 0) == V(k.text)) << k.text;
  }
  EXPECT_TRUE(str::replace("a-b-c", U'-', "\u00e9\u00e9") == Str("a\u00e9\u00e9b\u00e9\u00e9c"));
  EXPECT_TRUE(str::replacen("a1b22c", [](char32_t c) { return c == U'2'; }, "", 1) == Str("a1b2c"));
  EXPECT_TRUE(str::replace("aaa", "aa", "b") == Str("ba"));  // non-overlapping, from the front
  EXPECT_TRUE(str::replace("ab", "", "-") == Str("-a-b-"));   // the empty text matches at every boundary
}

}  // namespace
