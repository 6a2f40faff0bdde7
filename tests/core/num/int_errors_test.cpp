// The small error values of parsing and conversion: their texts under `Display`,
// `description()` and `Debug`; checked integer conversions; `bool` from text.
#include "tests/support/sink.h"
#include "vrel/core/char/convert.h"
#include "vrel/core/char/parse.h"
#include "vrel/core/num/int_convert.h"
#include "vrel/core/num/int_error.h"
#include "vrel/core/num/parse_bool.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace vrel;
using num::IntErrorKind;
using vrel_test::show;
// Copies the view into a std::string, so that it can be compared with the expected literals by
// content.
static std::string text_of(Str s) { return vrel_test::str(s); }

namespace {

TEST(ParseIntError, TextsPerKind) {
  struct Case {
    IntErrorKind kind;
    const char* name;
    const char* text;
  } cases[] = {
      {IntErrorKind::Empty, "Empty", "cannot parse integer from empty string"},
      {IntErrorKind::InvalidDigit, "InvalidDigit", "invalid digit found in string"},
      {IntErrorKind::PosOverflow, "PosOverflow", "number too large to fit in target type"},
      {IntErrorKind::NegOverflow, "NegOverflow", "number too small to fit in target type"},
      {IntErrorKind::Zero, "Zero", "number would be zero for non-zero type"},
  };
  for (const Case& c : cases) {
    const num::ParseIntError e(c.kind);
    EXPECT_EQ(show<"{}">(e), c.text);
    EXPECT_EQ(text_of(e.description()), c.text);
    EXPECT_EQ(show<"{:?}">(e), std::string("ParseIntError { kind: ") + c.name + " }");
    EXPECT_EQ(show<"{:?}">(c.kind), c.name);
  }
  // Fixes the numeric value as well as the name, so reordering the kinds would fail here.
  EXPECT_EQ(static_cast<u8>(IntErrorKind::Zero), 4);
  const num::ParseIntError e(IntErrorKind::PosOverflow);
  // The message has 38 characters, so a width of 40 puts two spaces in front.
  EXPECT_EQ(show<"{:>40}">(e), "  number too large to fit in target type");
  // A precision cuts the text to that many characters, here its first word.
  EXPECT_EQ(show<"{:.6}">(e), "number");
  EXPECT_EQ(show<"{:#?}">(e), "ParseIntError {\n    kind: PosOverflow,\n}");
}

TEST(SmallErrors, Texts) {
  // The texts are rendered while the table is built, because the error types differ and could not
  // share one column. Display and description are kept apart since ParseBoolError words them
  // differently.
  struct Case {
    std::string display, description, debug;
    const char *want_display, *want_description, *want_debug;
  } cases[] = {
      {show<"{}">(num::TryFromIntError()), text_of(num::TryFromIntError().description()),
       show<"{:?}">(num::TryFromIntError()), "out of range integral type conversion attempted",
       "out of range integral type conversion attempted", "TryFromIntError(())"},
      {show<"{}">(num::ParseBoolError()), text_of(num::ParseBoolError().description()), show<"{:?}">(num::ParseBoolError()),
       "provided string was not `true` or `false`", "failed to parse bool", "ParseBoolError { _priv: () }"},
      {show<"{}">(char_::ParseCharError(char_::CharErrorKind::EmptyString)),
       text_of(char_::ParseCharError(char_::CharErrorKind::EmptyString).description()),
       show<"{:?}">(char_::ParseCharError(char_::CharErrorKind::EmptyString)), "cannot parse char from empty string",
       "cannot parse char from empty string", "ParseCharError { kind: EmptyString }"},
      {show<"{}">(char_::ParseCharError(char_::CharErrorKind::TooManyChars)),
       text_of(char_::ParseCharError(char_::CharErrorKind::TooManyChars).description()),
       show<"{:?}">(char_::ParseCharError(char_::CharErrorKind::TooManyChars)), "too many characters in string",
       "too many characters in string", "ParseCharError { kind: TooManyChars }"},
      {show<"{}">(char_::CharTryFromError()), text_of(char_::CharTryFromError().description()),
       show<"{:?}">(char_::CharTryFromError()), "converted integer out of range for `char`",
       "converted integer out of range for `char`", "CharTryFromError(())"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.display, c.want_display);
    EXPECT_EQ(c.description, c.want_description);
    EXPECT_EQ(c.debug, c.want_debug);
  }
  // The pretty form puts the unit payload on its own indented line with a trailing comma.
  EXPECT_EQ(show<"{:#?}">(num::TryFromIntError()), "TryFromIntError(\n    (),\n)");
}

TEST(TryFromInt, RepresentableExactly) {
  EXPECT_TRUE(num::try_from<u8>(300).is_err());
  EXPECT_EQ(num::try_from<u8>(255).unwrap(), 255);
  EXPECT_EQ(num::try_from<i8>(-128L).unwrap(), -128);
  EXPECT_TRUE(num::try_from<i8>(-129).is_err());
  EXPECT_TRUE(num::try_from<u32>(-1).is_err());
  // 32768 is one past the i16 maximum. A plain cast would wrap it to -32768, so the check must
  // look at the value and not just at the width.
  EXPECT_TRUE(num::try_from<i16>(u16{32768}).is_err());
  EXPECT_EQ(num::try_from<i16>(u16{32767}).unwrap(), 32767);
  EXPECT_TRUE(num::try_from<i64>(std::numeric_limits<u64>::max()).is_err());
  EXPECT_TRUE(num::try_from<u64>(i128{-1}).is_err());
  // A wider target does not help a negative source: -1 would extend to the largest u128, so it
  // must be refused.
  EXPECT_TRUE(num::try_from<u128>(i8{-1}).is_err());
  EXPECT_TRUE(num::try_from<i128>(~u128(0)).is_err());
  EXPECT_EQ(num::try_from<u64>(u128(std::numeric_limits<u64>::max())).unwrap(), std::numeric_limits<u64>::max());
  // The low 64 bits of 2^64 are all zero, so looking only at the truncated result would make it
  // pass as 0. The line above tests the largest value that still fits.
  EXPECT_TRUE(num::try_from<u64>(u128(1) << 64).is_err());
  // The two minimums are equal only where long is as wide as long long, which this expectation
  // takes for granted.
  EXPECT_EQ(num::try_from<long long>(std::numeric_limits<long>::min()).unwrap(), std::numeric_limits<long long>::min());
  // The conversion must also work at compile time; otherwise this line does not build.
  static_assert(num::try_from<u8>(7).unwrap() == 7);
}

TEST(ParseBool, ExactlyTrueOrFalse) {
  EXPECT_TRUE(Str("true").parse<bool>().unwrap());
  EXPECT_FALSE(Str("false").parse<bool>().unwrap());
  // The match is exact: other letter case, surrounding spaces, the empty string, digits, a
  // shortened word and an extra letter all give the same error, with no trimming or prefix
  // matching.
  for (Str bad : {Str("True"), Str("FALSE"), Str(" true"), Str("true "), Str(""), Str("1"), Str("tru"), Str("truee")})
    EXPECT_EQ(bad.parse<bool>().unwrap_err(), num::ParseBoolError());
}

}  // namespace
