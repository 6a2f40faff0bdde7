// Characters as digits, characters from 32-bit values and from text.
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/core/char/convert.h"
#include "vrel/core/char/digit.h"
#include "vrel/core/char/parse.h"

#include <gtest/gtest.h>

using namespace vrel;

namespace {

// Checks the conversions between characters and digits in a given radix, from 32-bit values to
// characters, and from text to a single character. Most tests run a table of boundary inputs
// through the function under test and compare the optional or result value with the expected one.
// A separate death test covers the radix limit, where the functions panic instead of returning
// none.
TEST(CharDigit, ValuesPerRadix) {
  struct Case {
    char32_t c;
    u32 radix;
    int want;  // -1: no digit
  } cases[] = {
      {U'7', 10, 7},  {U'0', 2, 0},   {U'1', 2, 1},   {U'2', 2, -1},  {U'9', 8, -1},  {U'a', 10, -1},
      {U'a', 16, 10}, {U'F', 16, 15}, {U'g', 16, -1}, {U'z', 36, 35}, {U'Z', 36, 35}, {U'z', 35, -1},
      {U'/', 36, -1}, {U':', 36, -1}, {U'@', 36, -1}, {U'[', 36, -1}, {U'`', 36, -1}, {U'{', 36, -1},
      {U'é', 36, -1}, {U'٣', 10, -1}, {U'Ａ', 36, -1}, {U'0', 0, -1},  {U'0', 1, 0},
  };
  for (const Case& c : cases) {
    Option<u32> d = char_::to_digit(c.c, c.radix);
    // None is folded into -1 so one integer column covers both outcomes. A digit must be below the
    // radix: z is 35, valid in radix 36 but not in 35, and radix 0 accepts nothing.
    EXPECT_EQ(d.is_some() ? static_cast<int>(*d) : -1, c.want) << static_cast<u32>(c.c) << " radix " << c.radix;
    EXPECT_EQ(char_::is_digit(c.c, c.radix), c.want >= 0);
  }
  EXPECT_EQ(char_::from_digit(35, 36).unwrap(), U'z');
  EXPECT_EQ(char_::from_digit(9, 10).unwrap(), U'9');
  EXPECT_TRUE(char_::from_digit(10, 10).is_none());
  // Being in a static_assert, this also requires to_digit to work at compile time.
  static_assert(*char_::to_digit(U'b', 12) == 11);
}

TEST(CharDigitDeathTest, RadixTooHighPanics) {
  // The digit 1 would fit any radix above 1, so the panic depends on the radix alone.
  VREL_EXPECT_PANIC((void)char_::to_digit(U'1', 37), "to_digit: radix is too high (maximum 36)");
  VREL_EXPECT_PANIC((void)char_::from_digit(1, 37), "from_digit: radix is too high (maximum 36)");
}

TEST(CharFromU32, ScalarValuesOnly) {
  struct Case {
    u32 v;
    // The refused values are the surrogates 0xD800 to 0xDFFF and everything above 0x10FFFF; the
    // table tests both sides of each edge.
    bool ok;
  } cases[] = {{0, true},         {0x41, true},      {0xD7FF, true},      {0xD800, false}, {0xDFFF, false},
               {0xE000, true},    {0x10FFFF, true},  {0x110000, false},   {0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(char_::from_u32(c.v).is_some(), c.ok) << c.v;
    Result<char32_t, char_::CharTryFromError> r = char_::try_from(c.v);
    EXPECT_EQ(r.is_ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(static_cast<u32>(r.unwrap()), c.v);
    }
  }
}

TEST(CharParse, ExactlyOneCharacter) {
  using char_::CharErrorKind;
  EXPECT_EQ(Str("a").parse<char32_t>().unwrap(), U'a');
  EXPECT_EQ(Str("é").parse<char32_t>().unwrap(), U'é');
  EXPECT_EQ(Str("€").parse<char32_t>().unwrap(), U'€');
  EXPECT_EQ(Str("😀").parse<char32_t>().unwrap(), U'😀');
  EXPECT_EQ(Str("").parse<char32_t>().unwrap_err().kind(), CharErrorKind::EmptyString);
  for (Str many : {Str("ab"), Str("é!"), Str("e\u0301"), Str("😀😀"), Str("a\xc3\xa9")})
    EXPECT_EQ(many.parse<char32_t>().unwrap_err().kind(), CharErrorKind::TooManyChars);
}

}  // namespace
