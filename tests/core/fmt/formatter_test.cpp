// Padding primitives and the renderings of the basic types.
#include "tests/support/sink.h"

#include <gtest/gtest.h>

using namespace vrel;
using namespace vrel::fmt;
using vrel_test::show;
using vrel_test::RecordingSink;

namespace {

// Rendered through pad_integral.
struct Digits {
  // The digits carry the magnitude only; false here makes `pad_integral` write the `-`, so `neg`
  // with "42" under `{:06}` gives "-00042".
  bool nonneg;
  // Shown only under `#`: "0x" with "42" gives "42" from `{:}` and "0x42" from `{:#}`.
  Str prefix;
  Str digits;
};
// Rendered through pad_formatted_parts.
struct Parts {
  Str sign;
  Slice<num::Part> parts;
};

}  // namespace

// An explicit specialization must be declared in a namespace that encloses the primary template,
// so the unnamed namespace is closed before it and reopened afterwards.
template <>
struct vrel::fmt::Display<Digits> {
  static fmt::Result fmt(const Digits& d, Formatter& f) { return f.pad_integral(d.nonneg, d.prefix, d.digits); }
};
template <>
struct vrel::fmt::Display<Parts> {
  static fmt::Result fmt(const Parts& p, Formatter& f) {
    // The result is held back so that the fill can be checked after padding has finished. The
    // check expects `~`, so each request that renders a `Parts` has to name that fill, even when
    // zero padding hides it. It is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    vrel::fmt::Result r = f.pad_formatted_parts(num::Formatted{p.sign, p.parts});
    // The formatter's own options are back as they were.
    EXPECT_EQ(f.fill(), U'~');
    return r;
  }
};

namespace {

// Precision cuts first, then width pads what is left: `{:>5.2}` cuts "héllo" to "hé" and owes
// three spaces. An "é" is two bytes in UTF-8 but one column, so `{:5}` adds four spaces to it, not
// three.
TEST(Pad, PrecisionAndWidthCountCharacters) {
  EXPECT_EQ(show<"{:.3}">("héllo"), "hél");
  // The closing `|` marks where the rendering ends, which shows that nothing was written for the
  // argument.
  EXPECT_EQ(show<"{:.0}|">("abc"), "|");
  EXPECT_EQ(show<"{:.10}">("abc"), "abc");
  EXPECT_EQ(show<"{:5}|">("é"), "é    |");
  EXPECT_EQ(show<"{:2}|">("long"), "long|");
  EXPECT_EQ(show<"{:>5.2}|">("héllo"), "   hé|");
}

TEST(Pad, Alignment) {
  EXPECT_EQ(show<"[{:<6}]">("ab"), "[ab    ]");
  EXPECT_EQ(show<"[{:>6}]">("ab"), "[    ab]");
  // Five owed: two before, three after.
  EXPECT_EQ(show<"[{:^7}]">("ab"), "[  ab   ]");
  // A fill may itself be a multi-byte character; four are owed here, two on each side.
  EXPECT_EQ(show<"[{:é^6}]">("ab"), "[ééabéé]");
}

TEST(Pad, FillIsOneWriteCharPerCharacter) {
  RecordingSink sink;
  ASSERT_TRUE(vrel::fmt::write<"{:>4}">(sink, "x").is_ok());
  EXPECT_EQ(sink.out, "   x");
  // Three fill characters and one write for "x"; fill gathered into a single string would give a
  // lower count.
  EXPECT_EQ(sink.writes, 4u);
}

// Under `{:06}` the sign takes a column, so "-42" gets three zeros after the `-`. Under `{:#06}`
// the zeros go between prefix and digits: "0x42" is four wide, two zeros are owed, and the result
// is "0x0042".
TEST(PadIntegral, Table) {
  struct Case {
    std::string got, want;
  };
  const Digits pos{true, "0x", "42"}, neg{false, "0x", "42"}, seven{true, "0x", "7"};
  const Case cases[] = {
      {show<"{:6}">(pos), "    42"},
      {show<"{:+6}">(pos), "   +42"},
      {show<"{:<6}">(pos), "42    "},
      {show<"{:^6}">(pos), "  42  "},
      {show<"{:06}">(neg), "-00042"},
      {show<"{:#06}">(pos), "0x0042"},
      {show<"{:#6}">(pos), "  0x42"},
      {show<"{:#}">(neg), "-0x42"},
      // Width below the rendered length: no fill at all.
      {show<"{:+#2}">(pos), "+0x42"},
      // Sign-aware zero padding ignores fill and alignment.
      {show<"{:*<05}">(seven), "00007"},
      // Without `alternate` the prefix counts for neither output nor width.
      {show<"{:4}">(pos), "  42"},
      {show<"{:*>+5}">(neg), "**-42"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(PadIntegral, ZeroPadRestoresOptions) {
  // A second placeholder in the same request sees its own options, not the temporary '0' fill.
  const Digits d{true, "", "5"};
  // If the '0' stayed behind as the fill, the second field would read "0005" instead of "   5".
  EXPECT_EQ(show<"{:*<03}{:4}|">(d, d), "005   5|");
}

TEST(PadFormattedParts, Table) {
  // These render as "1.5", "00", "e" and "12", eight characters, or nine with the sign. Width 12
  // therefore owes three: centred, one goes before and two after; with the zero flag all three
  // become zeros right after the sign.
  const num::Part parts[] = {num::Part::copy("1.5"), num::Part::zero(2), num::Part::copy("e"), num::Part::num(12)};
  const Parts p{"-", parts};
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {show<"{:~<1}">(p), "-1.500e12"},
      {show<"{:~>12}">(p), "~~~-1.500e12"},
      {show<"{:~^12}">(p), "~-1.500e12~~"},
      {show<"{:~<012}">(p), "-0001.500e12"},
      {show<"{:~<05}">(p), "-1.500e12"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(WriteFormattedParts, LongZeroRunsAndNumbers) {
  // A number part of 0 must still give one digit, while a zero run of length 0 must give none.
  const num::Part parts[] = {num::Part::zero(130), num::Part::num(0), num::Part::num(65535), num::Part::zero(0)};
  RecordingSink sink;
  Formatter f(sink);
  ASSERT_TRUE(f.write_formatted_parts(num::Formatted{"+", parts}).is_ok());
  EXPECT_EQ(sink.out, "+" + std::string(130, '0') + "065535");
  // The sign, 130 zeros, one digit and five digits make 137. The outer parentheses are needed
  // because the preprocessor would otherwise split the macro's arguments at the comma inside the
  // braces.
  EXPECT_EQ((num::Formatted{"+", parts}.len()), 1u + 130 + 1 + 5);
}

TEST(FormattedParts, WriteIntoBuffer) {
  const num::Part parts[] = {num::Part::copy("12"), num::Part::zero(3), num::Part::num(407)};
  u8 buf[16];
  // The returned count is the length of the text, here 1 + 2 + 3 + 3 = 9 of the 16 bytes; the
  // buffer gets no terminator to rely on, so the string below is built from that count.
  Option<usize> n = num::Formatted{"-", parts}.write(SliceMut<u8>(buf));
  ASSERT_TRUE(n.is_some());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), *n), "-12000407");
  // Four bytes cannot hold the nine needed, which is reported as none rather than as a shortened
  // count.
  u8 small[4];
  EXPECT_TRUE((num::Formatted{"-", parts}.write(SliceMut<u8>(small))).is_none());
}

TEST(WriteLeadingFill, SplitsByAlignment) {
  struct Case {
    u8 align;
    // Used only when no alignment was set: `ALIGN_LEFT` overrides a default of `Right` and leaves
    // all five for afterwards.
    Alignment dflt;
    usize before, after;
  };
  const Case cases[] = {
      {ALIGN_UNKNOWN, Alignment::Left, 0, 5}, {ALIGN_UNKNOWN, Alignment::Right, 5, 0},
      {ALIGN_UNKNOWN, Alignment::Center, 2, 3}, {ALIGN_LEFT, Alignment::Right, 0, 5},
      {ALIGN_CENTER, Alignment::Left, 2, 3},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    Formatter f(sink);
    f.set_align_byte(c.align);
    f.set_fill(U'.');
    // Writes only the fill that goes before the content and hands back the rest as a
    // `PendingFill`. For five centred, two are written now and three remain; the odd one goes
    // after.
    vrel::Result<PendingFill, vrel::fmt::Error> r = f.write_leading_fill(5, c.dflt);
    ASSERT_TRUE(r.is_ok());
    // Size in bytes equals the number of fills here because '.' is a single byte.
    EXPECT_EQ(sink.out.size(), c.before);
    EXPECT_EQ(r.unwrap().padding, c.after);
    EXPECT_EQ(r.unwrap().fill, U'.');
  }
}

TEST(Formatter, Accessors) {
  RecordingSink sink;
  Formatter f(sink);
  EXPECT_EQ(f.flags(), 0u);
  EXPECT_EQ(f.fill(), U' ');
  EXPECT_TRUE(f.align().is_none());
  EXPECT_TRUE(f.width().is_none());
  EXPECT_TRUE(f.precision().is_none());
  // Six bits for six accessors: each must find its flag among the low six.
  f.set_flags(0b111111);
  EXPECT_TRUE(f.sign_plus() && f.sign_minus() && f.alternate() && f.sign_aware_zero_pad() && f.debug_lower_hex() &&
              f.debug_upper_hex());
}

TEST(BasicTypes, Renderings) {
  EXPECT_EQ(show<"{} {:?} {:>6}|">(true, false, true), "true false   true|");
  EXPECT_EQ(show<"{:>3}|{}|{:<2}|">(U'x', U'é', U'ß'), "  x|é|ß |");
  // The message has 45 characters, so width 47 puts two spaces before it.
  EXPECT_EQ(show<"{}|{:?}|{:>47}">(vrel::fmt::Error{}, vrel::fmt::Error{}, vrel::fmt::Error{}),
            "an error occurred when formatting an argument|Error|  an error occurred when formatting an argument");
  EXPECT_EQ(show<"{:?} {:?} {:?}">(Alignment::Left, Alignment::Right, Alignment::Center), "Left Right Center");
}

TEST(Formatter, WriteFmtUsesFreshOptions) {
  RecordingSink sink;
  Formatter f(sink);
  // This width belongs to the outer formatter; if it reached the nested request, the 5 would be
  // padded inside the parentheses.
  f.set_width(10);
  int x = 5;
  ArgumentV1 args[] = {ArgumentV1::make<Display>(x)};
  const Str pieces[] = {"(", ")"};
  ASSERT_TRUE(f.write_fmt(Arguments::new_v1(pieces, args)).is_ok());
  EXPECT_EQ(sink.out, "(5)");
}

}  // namespace

namespace {
TEST(BasicTypes, ValuesThatAreNotScalarsBecomeTheReplacementCharacter) {
  // The first is the lowest surrogate, the second is one past the last code point, 0x10FFFF.
  const char32_t surrogate = 0xD800, too_big = 0x110000;
  EXPECT_EQ(show<"{}{}">(surrogate, too_big), "\uFFFD\uFFFD");
  // Width counts the replacement as one character, though it is three bytes in UTF-8, so one space
  // is owed.
  EXPECT_EQ(show<"{:>2}">(surrogate), " \uFFFD");
  RecordingSink sink;
  // Calls the sink through the `Write` interface, with no formatter in between, so the replacement
  // has to happen there too.
  static_cast<vrel::fmt::Write&>(sink).write_char(too_big).unwrap();
  EXPECT_EQ(sink.out, "\uFFFD");
}
}  // namespace
