// Text-to-float: the grammar, the error values, the building blocks and the conversion.
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/core/fmt/float.h"
#include "vrel/core/num/dec2flt/algorithm.h"
#include "vrel/core/num/dec2flt/dec2flt.h"
#include "vrel/core/num/dec2flt/num.h"
#include "vrel/core/num/dec2flt/parse.h"
#include "vrel/core/num/dec2flt/rawfp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

using namespace vrel;
using namespace vrel::num::dec2flt;
using parse::ParseResult;
using vrel::num::bignum::Big32x40;
using vrel::num::diy_float::Fp;
using vrel_test::show;
namespace bn = vrel::num::dec2flt::num;

namespace {

// Checks decimal-to-float conversion in layers: parse_decimal splits unsigned bytes into digit
// runs and an exponent, extract_sign peels a leading sign, and Str::parse runs the whole
// conversion. The Convert tests pass text through parsed and compare the result through bits_of,
// so a single wrong bit shows. The remaining tests call the big-integer, power-table and raw-float
// helpers directly, with inputs small enough to work out by hand. The tests share no state and can
// run in any order. Input given to bytes ends at its first NUL, since strlen measures it.
Slice<u8> bytes(const char* s) { return Slice<u8>(reinterpret_cast<const u8*>(s), std::strlen(s)); }

TEST(Grammar, Accepted) {
  // Digit runs come back as written: "01.10" yields "01" and "10" with no zeros trimmed, and a
  // missing side is an empty run, so "1.e7" yields "1", "" and 7.
  struct Case {
    const char* in;
    const char* integral;
    const char* fractional;
    i64 exp;
  } cases[] = {
      {"1", "1", "", 0},          {"1.", "1", "", 0},          {".5", "", "5", 0},
      {"1.5", "1", "5", 0},       {"1e5", "1", "", 5},         {"1.5E-3", "1", "5", -3},
      {"1e+5", "1", "", 5},       {"01.10", "01", "10", 0},    {"1e0005", "1", "", 5},
      {"1.e7", "1", "", 7},       {".0e-0", "", "0", 0},
      {"2e99999999999999999", "2", "", 99999999999999999},  // 17 digits: still a value
      {"2e-000000000000000000000012", "2", "", -12},           // leading zeros do not count
  };
  for (const Case& c : cases) {
    ParseResult r = parse::parse_decimal(bytes(c.in));
    // ASSERT ends the test here, so decimal is not read from a result of another kind.
    ASSERT_EQ(r.kind, ParseResult::Kind::Valid) << c.in;
    EXPECT_EQ(vrel_test::str(r.decimal.integral), c.integral) << c.in;
    EXPECT_EQ(vrel_test::str(r.decimal.fractional), c.fractional) << c.in;
    EXPECT_EQ(r.decimal.exp, c.exp) << c.in;
  }
}

TEST(Grammar, RejectedAndShortcuts) {
  // "+1" and "inf" fail at this level because parse_decimal takes neither signs nor words; the
  // full parse accepts both. The last entry is a two-byte UTF-8 letter, so bytes outside ASCII are
  // covered too.
  for (const char* in : {"", ".", "e5", ".e5", "1e", "1e+", "1e-", "1.5x", "1..5", "1e5.0", "1_0", "1 ", " 1", "1e 5",
                         "0x10", "inf", "+1", "1e++5", "1.5e5e5", "\xc3\xa9"})
    EXPECT_EQ(parse::parse_decimal(bytes(in)).kind, ParseResult::Kind::Invalid) << in;
  // An exponent of 18 significant digits no longer yields a value, while the 17-digit one above
  // still does. The sign of the exponent picks the shortcut.
  EXPECT_EQ(parse::parse_decimal(bytes("1e100000000000000000")).kind, ParseResult::Kind::ShortcutToInf);
  EXPECT_EQ(parse::parse_decimal(bytes("1e-100000000000000000")).kind, ParseResult::Kind::ShortcutToZero);
  EXPECT_EQ(parse::parse_decimal(bytes("1.5e+123456789012345678")).kind, ParseResult::Kind::ShortcutToInf);
  // Debug shows the digit runs as byte values: 49 is '1' and 53 is '5'.
  EXPECT_EQ(show<"{:?}">(parse::parse_decimal(bytes("1.5e2"))),
            "Valid(Decimal { integral: [49], fractional: [53], exp: 2 })");
  EXPECT_EQ(show<"{:?}">(parse::parse_decimal(bytes("x"))), "Invalid");
}

TEST(Grammar, SignAndErrors) {
  SignedText s = extract_sign(bytes("-+1"));
  EXPECT_EQ(s.sign, parse::Sign::Negative);
  EXPECT_EQ(vrel_test::str(s.rest), "+1");  // only one sign is taken
  EXPECT_EQ(extract_sign(bytes("+2")).sign, parse::Sign::Positive);
  EXPECT_EQ(vrel_test::str(extract_sign(bytes("3")).rest), "3");
  EXPECT_EQ(show<"{:?}">(parse::Sign::Negative), "Negative");

  EXPECT_EQ(show<"{}">(pfe_empty()), "cannot parse float from empty string");
  // The message has 21 characters, so a width of 22 puts one space in front; padding therefore
  // applies to the message as a whole.
  EXPECT_EQ(show<"[{:>22}]">(pfe_invalid()), "[ invalid float literal]");
  EXPECT_EQ(show<"{:?}">(pfe_invalid()), "ParseFloatError { kind: Invalid }");
  EXPECT_EQ(show<"{:?}">(pfe_empty()), "ParseFloatError { kind: Empty }");

  EXPECT_EQ(Str("").parse<double>(), Err(pfe_empty()));
  EXPECT_EQ(Str("").parse<float>().unwrap_err().kind(), vrel::num::FloatErrorKind::Empty);
  EXPECT_EQ(Str("1x").parse<double>().unwrap_err().kind(), vrel::num::FloatErrorKind::Invalid);
  // A lone sign is Invalid, not Empty: Empty belongs to text with no characters at all. Near
  // misses such as "infinit" and "nana" show that the words must match in full, and "0x1p3" that
  // hexadecimal floats, which strtod takes, are refused.
  for (const char* in : {"+", "-", ".", "1,5", "--1", " 1", "1 ", "infinit", "nana", "in", "0x1p3", "1e", "e1", "+-1"})
    EXPECT_EQ(Str::from_raw_parts(in, std::strlen(in)).parse<double>(), Err(pfe_invalid())) << in;
}

TEST(Grammar, BoundIntermediateDigits) {
  parse::Decimal d{bytes("12"), bytes("345"), 0};
  // Five digits plus an exponent of 10 give 15. With -3 the result is 25, which is 17 more than
  // the five digits and the three places together.
  EXPECT_EQ(bound_intermediate_digits(d, 10), 15u);
  EXPECT_EQ(bound_intermediate_digits(d, -3), 25u);
}

// Compares representations instead of values, so 0 and -0 differ. A float's 32 bits are
// zero-extended, which lets one return type serve both widths.
template <class T>
u64 bits_of(T v) {
  if constexpr (sizeof(T) == 8) {
    u64 b;
    std::memcpy(&b, &v, 8);
    return b;
  } else {
    u32 b;
    std::memcpy(&b, &v, 4);
    return b;
  }
}

// A failed parse is recorded as a test failure and replaced by zero, because EXPECT_TRUE does not
// stop the caller and there would be no value to unwrap.
template <class T>
T parsed(const std::string& s) {
  auto r = Str::from_raw_parts(s.data(), s.size()).parse<T>();
  EXPECT_TRUE(r.is_ok()) << s;
  return r.is_ok() ? r.unwrap_unchecked() : T(0);
}

TEST(Convert, KnownValues) {
  // Doubles are 2 apart just above 2^53 = 9007199254740992. So ...993 ties between ...992 and
  // ...994 and goes to the even significand, ending in 0; ...995 ties between ...994 and ...996
  // and ends in 2. A non-zero digit far behind ...993 breaks the tie upwards and ends in 1.
  struct Case {
    const char* in;
    u64 bits;
  } f64[] = {
      {"0", 0},
      {"-0", 0x8000000000000000},
      {"1", 0x3FF0000000000000},
      {"0.1", 0x3FB999999999999A},
      {"1e23", 0x44B52D02C7E14AF6},
      {"9007199254740993", 0x4340000000000000},   // halfway: to even
      {"9007199254740995", 0x4340000000000002},   // halfway: to even, upwards
      {"9007199254740993.0000000000000000000000000001", 0x4340000000000001},
      {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFF},
      {"2.2250738585072012e-308", 0x0010000000000000},
      {"4.9406564584124654e-324", 1},
      {"2.4703282292062327e-324", 0},  // below half the smallest subnormal
      {"2.4703282292062328e-324", 1},
      {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFF},
      {"1.7976931348623158e308", 0x7FEFFFFFFFFFFFFF},
      {"1.7976931348623159e308", 0x7FF0000000000000},
      {"1e400", 0x7FF0000000000000},
      {"1e-400", 0},
      {"123456789012345678901234567890", 0x45F8EE90FF6C373E},
      {"0.000000000000000000000000000000000000001e39", 0x3FF0000000000000},
      {"1e0005", 0x40F86A0000000000},
      {".5", 0x3FE0000000000000},
      {"5.", 0x4014000000000000},
      {"0e100000000000000000", 0},  // zero whatever the exponent
      {"-0e100000000000000000", 0x8000000000000000},
      {"1e100000000000000000", 0x7FF0000000000000},
      {"1e-100000000000000000", 0},
      {"-1e-100000000000000000", 0x8000000000000000},
      {"1e99999999999999999", 0x7FF0000000000000},
      {"000000000000000000000000000000001.5", 0x3FF8000000000000},
  };
  for (const Case& c : f64) EXPECT_EQ(bits_of(parsed<double>(c.in)), c.bits) << c.in;

  // 3.4028235677973366e38 also guards against converting through double: the nearest double is
  // exactly the halfway point, and narrowing that would tie to even and give infinity instead of
  // the largest float.
  struct Case32 {
    const char* in;
    u32 bits;
  } f32[] = {
      {"16777217", 0x4B800000},  // halfway: to even
      {"0.1", 0x3DCCCCCD},
      {"3.4028235e38", 0x7F7FFFFF},
      {"3.4028235677973366e38", 0x7F7FFFFF},  // just below the halfway point to infinity
      {"3.4028236e38", 0x7F800000},
      {"3.40282357e38", 0x7F800000},
      {"1.4e-45", 1},
      {"7.006492321624085e-46", 0},
      {"7.006492321624086e-46", 1},
      {"1.1754942e-38", 0x007FFFFF},
  };
  for (const Case32& c : f32) EXPECT_EQ(bits_of(parsed<float>(c.in)), c.bits) << c.in;
}

TEST(Convert, WordsInAnyCase) {
  for (const char* in : {"inf", "INF", "Infinity", "+infinity", "iNfInItY"}) EXPECT_EQ(parsed<double>(in), INFINITY) << in;
  EXPECT_EQ(parsed<float>("-Inf"), -INFINITY);
  // NaN compares unequal even to itself, hence isnan; the sign of the result is left unchecked.
  for (const char* in : {"nan", "NaN", "+NAN", "-nan"}) EXPECT_TRUE(std::isnan(parsed<double>(in))) << in;
  EXPECT_TRUE(std::isnan(parsed<float>("nAn")));
}

// A literal far longer than any digit buffer is still rounded correctly: the digits past the
// ones that matter only tell whether anything non-zero follows.
TEST(Convert, VeryLongLiterals) {
  std::string half = "9007199254740993";  // 2^53 + 1, halfway between two doubles
  // Ten thousand zeros keep the exact tie, and a single 1 behind them must still push the result
  // up. The third text hides the same 1 in a long integral part, and e-3001 moves the point back
  // to just after ...993.
  EXPECT_EQ(bits_of(parsed<double>(half + "." + std::string(10000, '0'))), 0x4340000000000000u);
  EXPECT_EQ(bits_of(parsed<double>(half + "." + std::string(10000, '0') + "1")), 0x4340000000000001u);
  EXPECT_EQ(bits_of(parsed<double>(half + std::string(3000, '0') + "1e-3001")), 0x4340000000000001u);
  // The halfway point below the smallest subnormal, written out exactly, then followed by
  // thousands of zeros and a final one.
  std::string exact = show<"{:.1074}">(5e-324);  // 0.000...4940656...5 (exact)
  // Half of it: divide the digit string by two.
  std::string digits = exact.substr(2);
  // Long division by two, one digit at a time: "49" gives '2', then '4' with carry 1. The smallest
  // subnormal is 2^-1074, whose expansion ends in 5 at place 1074, so a carry is left over and
  // becomes one more digit, 5.
  std::string halved;
  int carry = 0;
  for (char c : digits) {
    int v = carry * 10 + (c - '0');
    halved += char('0' + v / 2);
    carry = v % 2;
  }
  if (carry) halved += '5';
  std::string h = "0." + halved;
  EXPECT_EQ(bits_of(parsed<double>(h)), 0u);  // exactly halfway: to even, zero
  EXPECT_EQ(bits_of(parsed<double>(h + std::string(5000, '0') + "1")), 1u);
  // Replacing the final 5 by 4 and a run of nines gives a value just under the tie, which must
  // round down to zero.
  EXPECT_EQ(bits_of(parsed<double>(h.substr(0, h.size() - 1) + "4" + std::string(5000, '9'))), 0u);

  // The halfway point between the largest subnormal and the smallest normal has 768
  // significant digits, the most any halfway point has; the digit after them decides.
  char buf[1300];
  // The midpoint is (2^53 - 1) * 2^-1075, half a step above the largest subnormal (2^52 - 1) *
  // 2^-1074. A double cannot hold it, hence long double; the spare places printed are zeros,
  // trimmed below.
  int n = std::snprintf(buf, sizeof buf, "%.1200Le", std::ldexp(static_cast<long double>((1ull << 53) - 1), -1075));
  std::string b(buf, n);
  size_t e = b.find('e');
  std::string mant = b.substr(0, e), ex = b.substr(e);
  while (mant.back() == '0') mant.pop_back();
  EXPECT_EQ(mant.size() - 1, 768u);  // digits without the point
  EXPECT_EQ(bits_of(parsed<double>(mant + ex)), 0x0010000000000000u);  // tie: to the even side
  EXPECT_EQ(bits_of(parsed<double>(mant + std::string(3000, '0') + "1" + ex)), 0x0010000000000000u);
  std::string lower = mant;
  // The last digit is non-zero after the trimming, so lowering it needs no borrow; the nines then
  // bring the value back to just under the tie.
  lower.back() = char(lower.back() - 1);
  EXPECT_EQ(bits_of(parsed<double>(lower + std::string(3000, '9') + ex)), 0x000FFFFFFFFFFFFFu);
}

TEST(Convert, RoundTripsFormatting) {
  // The list spans subnormals, the largest double and ordinary fractions. It holds no zero or NaN,
  // so == is as strict as comparing bits.
  for (double v : {0.1, 1.0 / 3, 1e-310, 5e-324, 1.7976931348623157e308, 123456.789, 2.5e-300}) {
    EXPECT_EQ(parsed<double>(show<"{}">(v)), v);
    EXPECT_EQ(parsed<double>(show<"{:e}">(v)), v);
    EXPECT_EQ(parsed<double>(show<"{:?}">(-v)), -v);
  }
}

TEST(BigHelpers, CompareWithHalfUlp) {
  // The second argument is the position of the ones bit; the bits below it are weighed against
  // half. With position 3, half is 0b100, so 0b110 is greater and 0b010 less. With position 0
  // nothing lies below, so the answer is less.
  EXPECT_EQ(bn::compare_with_half_ulp(Big32x40::from_small(0b100), 3), std::strong_ordering::equal);
  EXPECT_EQ(bn::compare_with_half_ulp(Big32x40::from_small(0b110), 3), std::strong_ordering::greater);
  EXPECT_EQ(bn::compare_with_half_ulp(Big32x40::from_small(0b010), 3), std::strong_ordering::less);
  EXPECT_EQ(bn::compare_with_half_ulp(Big32x40::from_small(0b111), 0), std::strong_ordering::less);
}

TEST(BigHelpers, DigitsAndBits) {
  Big32x40 x = bn::digits_to_big(bytes("12345678901234567890"), bytes("12"));
  EXPECT_EQ(show<"{:?}">(x), "0x42_ed123b0b_d8203a14");  // 1234567890123456789012
  EXPECT_EQ(bn::get_bits(x, 0, 8), 0x14u);
  // The range excludes its end: bits 4 to 11 of a number ending in 0xa14 are 0xa1.
  EXPECT_EQ(bn::get_bits(x, 4, 12), 0xA1u);
  EXPECT_EQ(bn::to_u64(Big32x40::from_u64(0x123456789ABCDEFull)), 0x123456789ABCDEFull);
  VREL_EXPECT_PANIC(bn::to_u64(Big32x40::from_u64(1).mul_pow2(64)), "assertion failed: x.bit_length() < 64");
  VREL_EXPECT_PANIC(bn::get_bits(x, 0, 65), "assertion failed: end - start <= 64");
  // 400 nines need about 1329 bits, more than the 1280 that forty 32-bit words hold, so the carry
  // runs into word 40.
  VREL_EXPECT_PANIC(bn::digits_to_big(bytes(std::string(400, '9').c_str()), {}),
                    "index out of bounds: the len is 40 but the index is 40");
}

TEST(BigHelpers, BigToFp) {
  Big32x40 a = Big32x40::from_u64(1).mul_pow2(64);
  a.add_small(1);  // 2^64 + 1: the dropped bit is exactly half, the kept significand even
  EXPECT_EQ(rawfp::big_to_fp(a), (Fp{u64(1) << 63, 1}));
  Big32x40 b = Big32x40::from_u64(1).mul_pow2(65);
  b.sub(Big32x40::from_small(1));  // 65 ones: odd, rounds up and overflows
  // The 64 kept ones round up to 2^64, which no longer fits, so the significand becomes 2^63 and
  // the exponent goes from 1 to 2.
  EXPECT_EQ(rawfp::big_to_fp(b), (Fp{u64(1) << 63, 2}));
  EXPECT_EQ(rawfp::big_to_fp(Big32x40::from_small(5)), (Fp{u64(5) << 61, -61}));
  // Zero has no leading one to shift into the top bit, so it cannot be normalized.
  VREL_EXPECT_PANIC(rawfp::big_to_fp(Big32x40::from_small(0)), "big_to_fp: unexpectedly, input is zero");
}

// The ratio x / y is multiplied by 10^e / 2^k using integers alone. Splitting 10^e into 5^e * 2^e
// lets the powers of two cancel first, which keeps both numbers small.
TEST(BigHelpers, MakeRatio) {
  // e = -3, k = 2: only y changes, by 5^3 * 2^5.
  Big32x40 x = Big32x40::from_small(7), y = Big32x40::from_small(3);
  algorithm::make_ratio(x, y, -3, 2);
  EXPECT_EQ(x, Big32x40::from_small(7));
  EXPECT_EQ(y, Big32x40::from_small(3 * 125 * 32));
  // e = 3, k = 2: x * 5^3 * 2^1, y unchanged (2^2 of the 2^3 cancelled).
  x = Big32x40::from_small(7), y = Big32x40::from_small(3);
  algorithm::make_ratio(x, y, 3, 2);
  EXPECT_EQ(x, Big32x40::from_small(7 * 125 * 2));
  EXPECT_EQ(y, Big32x40::from_small(3));
  // e = 2, k = -3: x * 5^2 * 2^5.
  x = Big32x40::from_small(7), y = Big32x40::from_small(3);
  algorithm::make_ratio(x, y, 2, -3);
  EXPECT_EQ(x, Big32x40::from_small(7 * 25 * 32));
  // e = -2, k = -3: x * 2^1, y * 5^2.
  x = Big32x40::from_small(7), y = Big32x40::from_small(3);
  algorithm::make_ratio(x, y, -2, -3);
  // Here 2^3 / 10^2 reduces to 2 / 5^2, so x becomes 7 * 2 and y becomes 3 * 25.
  EXPECT_EQ(x, Big32x40::from_small(14));
  EXPECT_EQ(y, Big32x40::from_small(75));
}

TEST(Table, PowersOfTen) {
  EXPECT_EQ(algorithm::power_of_ten(0), (Fp{u64(1) << 63, -63}));
  EXPECT_EQ(algorithm::power_of_ten(-305).e, -1077);
  EXPECT_EQ(algorithm::power_of_ten(305).e, 950);
  // An entry stands for f * 2^e with the top bit of f set: 0xA shifted left by 60, times 2^-60, is
  // 10.
  EXPECT_EQ(algorithm::power_of_ten(1), (Fp{0xA000000000000000ull, -60}));
  // Exponents -305 to 305 make 611 entries. Below the range an assertion fires; above it, 306 maps
  // to index 611 and the bounds check does.
  VREL_EXPECT_PANIC(algorithm::power_of_ten(-306), "assertion failed: e >= table::MIN_E");
  VREL_EXPECT_PANIC(algorithm::power_of_ten(306), "index out of bounds: the len is 611 but the index is 611");
}

TEST(RawFloat, Facts) {
  using F64 = rawfp::RawFloat<double>;
  using F32 = rawfp::RawFloat<float>;
  EXPECT_EQ(F64::integer_decode(1.5), (rawfp::IntegerDecode{3ull << 51, -52, 1}));
  // A subnormal's significand is doubled and paired with an exponent one lower: 2 * 2^-1075 is the
  // smallest subnormal, 2^-1074.
  EXPECT_EQ(F64::integer_decode(-5e-324), (rawfp::IntegerDecode{2, -1075, -1}));
  EXPECT_EQ(F32::integer_decode(1.0f), (rawfp::IntegerDecode{1u << 23, -23, 1}));
  EXPECT_EQ(F64::unpack(2.0), (rawfp::Unpacked{1ull << 52, -51}));
  EXPECT_EQ(F64::classify(5e-324), vrel::num::FpCategory::Subnormal);
  EXPECT_EQ(F32::classify(-0.0f), vrel::num::FpCategory::Zero);
  EXPECT_EQ(F64::classify(INFINITY), vrel::num::FpCategory::Infinite);
  EXPECT_EQ(F64::classify(NAN), vrel::num::FpCategory::Nan);
  EXPECT_EQ(F64::classify(1.0), vrel::num::FpCategory::Normal);
  EXPECT_EQ(F64::from_int((1ull << 53) + 1), 9007199254740992.0);
  // These are the last exact powers of ten: 5^22 fits in the 53 significand bits of a double and
  // 5^10 in the 24 of a float, while 5^23 and 5^11 do not.
  EXPECT_EQ(F64::short_fast_pow10(22), 1e22);
  EXPECT_EQ(F32::short_fast_pow10(10), 1e10f);
  VREL_EXPECT_PANIC(F64::short_fast_pow10(23), "index out of bounds: the len is 23 but the index is 23");
  VREL_EXPECT_PANIC(F32::short_fast_pow10(11), "index out of bounds: the len is 11 but the index is 11");
  EXPECT_EQ(F32::from_bits(F32::to_bits(0.5f)), 0.5f);
  EXPECT_EQ(show<"{:?}">(rawfp::Unpacked{5, -3}), "Unpacked { sig: 5, k: -3 }");
}

}  // namespace
