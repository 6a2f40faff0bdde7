// Rendering of floats through the formatting interfaces.
#include "tests/support/sink.h"
#include "vrel/core/fmt/float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace vrel;
using vrel_test::show;

namespace {

// Compares rendered floats with exact strings across Display, Debug and the exponent forms, with
// and without precision, sign and padding. Most tests pass pairs of rendered and expected text to
// a shared check helper. The last tests write to a recording sink instead, since their precision
// is too large for the result to be built as a string.
const double INF = std::numeric_limits<double>::infinity();
// The underscore is needed because NAN is a macro in <cmath>.
const double NAN_ = std::numeric_limits<double>::quiet_NaN();

struct Case {
  std::string got;
  std::string want;
};

// Every rendering is done while the list is built, before any comparison. A mismatch is reported
// from inside the loop, so the two strings identify the case, not the line.
void check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FloatFmt, ShortestDisplayAndDebug) {
  check({
      {show<"{}">(1.0), "1"},
      {show<"{:?}">(1.0), "1.0"},
      {show<"{}">(0.1), "0.1"},
      {show<"{:?}">(0.1f), "0.1"},
      {show<"{}">(1e21), "1000000000000000000000"},
      {show<"{:?}">(1e-7), "0.0000001"},
      {show<"{}">(123.456), "123.456"},
      {show<"{}">(16777216.0f), "16777216"},
      {show<"{}">(0.3f), "0.3"},
      {show<"{}">(5e-324), std::string("0.") + std::string(323, '0') + "5"},
      {show<"{}">(std::numeric_limits<double>::max()), "17976931348623157" + std::string(292, '0')},
      {show<"{}">(std::numeric_limits<float>::max()), "340282350000000000000000000000000000000"},
  });
}

// Display and the exponent forms drop the sign of negative zero, while Debug keeps it. The sign
// depends on the value and not on the printed digits, so -0.001 at one decimal gives -0.0.
TEST(FloatFmt, Signs) {
  check({
      {show<"{}">(-0.0), "0"},
      {show<"{:?}">(-0.0), "-0.0"},
      {show<"{:+}">(-0.0), "+0"},
      {show<"{:+?}">(-0.0), "-0.0"},
      {show<"{:+}">(0.0), "+0"},
      {show<"{:e}">(-0.0), "0e0"},
      {show<"{:.1}">(-0.0), "0.0"},
      {show<"{:.1?}">(-0.0), "-0.0"},
      {show<"{:.1e}">(-0.0), "0.0e0"},
      {show<"{:+.1e}">(-0.0), "+0.0e0"},
      {show<"{}">(-1.5), "-1.5"},
      {show<"{:+}">(1.5), "+1.5"},
      {show<"{:.1}">(-0.001), "-0.0"},
  });
}

// NaN never shows a sign, even with the plus flag or when negated, and a precision changes neither
// NaN nor infinity.
TEST(FloatFmt, NanAndInfinity) {
  check({
      {show<"{}">(NAN_), "NaN"},
      {show<"{:+}">(NAN_), "NaN"},
      {show<"{:+?}">(-NAN_), "NaN"},
      {show<"{:+.3e}">(NAN_), "NaN"},
      {show<"{:E}">(NAN_), "NaN"},
      {show<"{}">(-INF), "-inf"},
      {show<"{:+}">(INF), "+inf"},
      {show<"{:E}">(INF), "inf"},
      {show<"{:.2}">(-INF), "-inf"},
      {show<"{:05}">(INF), "00inf"},
      {show<"{:>6}">(NAN_), "   NaN"},
  });
}

// Ties go to the even digit, so 2.5 with no decimals gives 2e0. Rounding 9.5 up carries into a new
// digit, which raises the exponent and gives 1e1.
TEST(FloatFmt, ExponentForms) {
  check({
      {show<"{:e}">(1234.5), "1.2345e3"},
      {show<"{:e}">(0.00012), "1.2e-4"},
      {show<"{:E}">(0.00012), "1.2E-4"},
      {show<"{:e}">(0.0), "0e0"},
      {show<"{:.2e}">(0.0), "0.00e0"},
      {show<"{:.2e}">(1234.5), "1.23e3"},
      {show<"{:.3e}">(1234.5), "1.234e3"},  // an exact tie stays on the even digit
      {show<"{:.0e}">(2.5), "2e0"},
      {show<"{:.0e}">(9.5), "1e1"},
      {show<"{:e}">(1.0), "1e0"},
      {show<"{:e}">(1e300), "1e300"},
      {show<"{:e}">(5e-324), "5e-324"},
      {show<"{:.5e}">(1.0), "1.00000e0"},
      {show<"{:e}">(100.0f), "1e2"},
      // Signs and exponents of every size, unpadded and padded.
      {show<"{:+e}">(1.5), "+1.5e0"},
      {show<"{:+E}">(-2.5e-7), "-2.5E-7"},
      {show<"{:e}">(-1.7976931348623157e308), "-1.7976931348623157e308"},
      {show<"{:e}">(-4.9406564584124654e-324), "-5e-324"},
      {show<"{:e}">(1.25e-10), "1.25e-10"},
      {show<"{:e}">(3e33), "3e33"},
      {show<"{:+08e}">(1.5), "+001.5e0"},
      {show<"{:>9e}">(-1.5), "   -1.5e0"},
  });
}

// Rounding works on the exact stored binary value, not on the decimal typed in the source, so
// 1.005 and 0.05 are not ties. A carry can lengthen the integer part: 9.96 at one decimal becomes
// 10.0.
TEST(FloatFmt, ExactDecimal) {
  check({
      {show<"{:.2}">(1.005), "1.00"},  // the stored value is below 1.005
      {show<"{:.1}">(0.25), "0.2"},
      {show<"{:.0}">(0.5), "1"},  // a tie with no digit before it rounds up
      {show<"{:.0}">(1.5), "2"},
      {show<"{:.0}">(2.5), "2"},
      {show<"{:.1}">(0.05), "0.1"},  // the stored value is above 0.05
      {show<"{:.3}">(0.0), "0.000"},
      {show<"{:.0}">(0.0), "0"},
      {show<"{:.2}">(1e21), "1000000000000000000000.00"},
      {show<"{:.20}">(0.1), "0.10000000000000000555"},
      {show<"{:.3}">(0.0005), "0.001"},
      {show<"{:.3}">(0.0004), "0.000"},
      {show<"{:.2?}">(1.0), "1.00"},
      {show<"{:.1}">(9.96), "10.0"},
      {show<"{:.0}">(0.4), "0"},
      {show<"{:.0}">(0.6), "1"},
      {show<"{:.1}">(0.25f), "0.2"},
  });
  // Every digit of the smallest subnormal.
  std::string tiny = show<"{:.1074}">(5e-324);
  // The 342 characters are the leading "0.", 323 zeros and the first 17 significant digits.
  EXPECT_EQ(tiny.substr(0, 342), "0." + std::string(323, '0') + "49406564584124654");
  // The smallest subnormal is 2 to the power -1074, which has exactly 1074 decimals; the leading
  // "0." makes 1076.
  EXPECT_EQ(tiny.size(), 1076u);
  EXPECT_EQ(tiny.back(), '5');
}

TEST(FloatFmt, HugePrecisionWritesZeros) {
  std::string s = show<"{:.100000}">(1.0);
  ASSERT_EQ(s.size(), 100002u);
  EXPECT_EQ(s.substr(0, 2), "1.");
  EXPECT_EQ(s.find_first_not_of('0', 2), std::string::npos);
  std::string e = show<"{:.40000e}">(1.0);
  // Two characters for "1.", 40000 zeros and two for "e0".
  EXPECT_EQ(e.size(), 40004u);
  EXPECT_EQ(e.substr(e.size() - 2), "e0");
}

// Zero padding goes between the sign and the digits, so -1.5 in a width of 8 becomes -0001.50.
// With other fills the sign moves with the number, and centring 1.5 in 7 puts two spaces on each
// side.
TEST(FloatFmt, Padding) {
  check({
      {show<"{:08.2}">(-1.5), "-0001.50"},
      {show<"{:+08.2}">(1.5), "+0001.50"},
      {show<"{:<8}|">(1.5), "1.5     |"},
      {show<"{:^7}|">(1.5), "  1.5  |"},
      {show<"{:*>7}">(-1.5), "***-1.5"},
      {show<"{:2}">(123.0), "123"},
      {show<"{:010e}">(-1234.5), "-01.2345e3"},
      {show<"{:<08}|">(1.5), "000001.5|"},  // zero padding ignores the alignment
  });
}

TEST(FloatFmt, PrecisionNearTheLimitWritesUntilTheSinkStops) {
  // The length of such a rendering does not fit a word; padding must not wrap around.
  vrel_test::RecordingSink sink;
  sink.fail_after = 20;
  // One below the largest usize. Adding the two characters of "1." to this many decimals would
  // wrap the length to 0, which would look shorter than the width of 8 and bring in padding.
  usize p = static_cast<usize>(-1) - 1;
  usize w = 8;
  // The arguments are the precision, the width and then the value. The sink's limit is what ends
  // this rendering, so an error is the expected outcome.
  EXPECT_TRUE(fmt::write<"{2:>1$.0$}">(sink, p, w, 1.5).is_err());
  EXPECT_EQ(sink.out.substr(0, 4), "1.50");
  EXPECT_EQ(sink.out.find_first_not_of('0', 3), std::string::npos);
  // More than 1088 characters from about 20 accepted writes shows that zeros go out in long runs,
  // not one at a time.
  EXPECT_GT(sink.out.size(), 17 * 64u);
}

TEST(FloatFmt, ExponentPrecisionAtTheLimitIsRefused) {
  vrel_test::RecordingSink sink;
  usize p = static_cast<usize>(-1);
  // The star takes the precision from the argument before the value. No limit is set on this sink,
  // so the error has to come from the formatting itself.
  EXPECT_TRUE(fmt::write<"{:.*e}">(sink, p, 1.0).is_err());
}

}  // namespace
