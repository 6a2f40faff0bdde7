// Integers from text: signs, digits of every radix, overflow in each width, the order of
// failures, non-zero types, and the radix panic.
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/core/num/int_parse.h"
#include "vrel/core/num/nonzero.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

using namespace vrel;
using num::IntErrorKind;
using vrel_test::show;

namespace {

// Checks integer parsing by turning each outcome into a string, either the value in decimal or the
// name of the error kind, so one equality covers success and failure alike. A shared template runs
// the same checks over a list of twelve integer types and derives its expectations from each
// type's limits, while a table holds the cases tied to one width or radix. The remaining tests go
// through `parse` on a `Str`, pass a radix unknown at compile time, provoke the radix panic, and
// build, parse and format the non-zero types.
Str text(const char* s) { return Str::from_raw_parts(s, std::strlen(s)); }

// The parsed value in decimal, or the kind's name.
template <class T>
std::string P(const char* s, u32 radix = 10) {
  // The error case has to be split off first, because `unwrap` panics on an `Err`.
  Result<T, num::ParseIntError> r = num::from_str_radix<T>(text(s), radix);
  if (r.is_err()) return show<"{:?}">(r.unwrap_err().kind());
  return show<"{}">(r.unwrap());
}

// An empty tag: passing `AllInts{}` as an argument lets `check_all` deduce the whole pack. Types
// of equal width, such as `long long` and `long` on many platforms, are still distinct and get
// their own run.
template <class... T>
struct Types {};
using AllInts = Types<signed char, short, int, long, long long, __int128, unsigned char, unsigned short, unsigned int,
                      unsigned long, unsigned long long, unsigned __int128>;

template <class T>
void check_common() {
  // The same lines run for every type, so a failure message needs the width to tell which run it
  // came from.
  SCOPED_TRACE(num::IntInfo<T>::BITS);
  constexpr bool S = num::IntInfo<T>::SIGNED;
  EXPECT_EQ(P<T>(""), "Empty");
  EXPECT_EQ(P<T>("+"), "InvalidDigit");
  EXPECT_EQ(P<T>("-"), "InvalidDigit");
  EXPECT_EQ(P<T>("+5"), "5");
  EXPECT_EQ(P<T>("007"), "7");
  // An unsigned type rejects the sign itself, even where the value would be zero.
  EXPECT_EQ(P<T>("-0"), S ? "0" : "InvalidDigit");
  EXPECT_EQ(P<T>("-5"), S ? "-5" : "InvalidDigit");
  for (const char* bad : {"++5", "+-5", "--5", " 5", "5 ", "1_0", "0x10", "5-", "é", "\xd9\xa3"})
    EXPECT_EQ(P<T>(bad), "InvalidDigit") << bad;
  // Both limits parse; one step beyond overflows (below zero, an unsigned type sees the `-`).
  const std::string max = show<"{}">(num::IntInfo<T>::MAX), min = show<"{}">(num::IntInfo<T>::MIN);
  EXPECT_EQ(P<T>(max.c_str()), max);
  EXPECT_EQ(P<T>(min.c_str()), min);
  std::string above = max, below = min;
  above.back() += 1;  // no limit ends in 9
  // The text is edited, not the number, so raising the last digit moves a negative limit away from
  // zero: "-128" becomes "-129". For unsigned types "0" becomes "1", which goes unused because
  // "-1" is tried instead.
  below.back() += 1;
  EXPECT_EQ(P<T>(above.c_str()), "PosOverflow");
  EXPECT_EQ(P<T>(S ? below.c_str() : "-1"), S ? "NegOverflow" : "InvalidDigit");
  // A further digit multiplies the limit by ten, so 255 becomes 2550 and is already too large
  // before the last digit is added.
  EXPECT_EQ(P<T>((max + "0").c_str()), "PosOverflow");
  // Overflow must depend on the value, not on the number of digits.
  EXPECT_EQ(P<T>(("000000000000000000000000000000000000000000" + max).c_str()), max);
  // The limits in binary, too.
  EXPECT_EQ(P<T>(show<"{:b}">(num::IntInfo<T>::MAX).c_str(), 2), max);
  // For `i8`, `{:b}` prints the minimum as 10000000, which read as a magnitude is 128, so the
  // prefixed text gives -128.
  if constexpr (S) {
    // The magnitude of the minimum is its own bit pattern.
    EXPECT_EQ(P<T>(("-" + show<"{:b}">(num::IntInfo<T>::MIN)).c_str(), 2), min);
  }
}

template <class... T>
void check_all(Types<T...>) {
  (check_common<T>(), ...);
}

TEST(IntParse, EveryTypeSignsDigitsAndLimits) { check_all(AllInts{}); }

// "zz" in radix 36 is 35 * 36 + 35 = 1295, and `z` (35) is one too large for radix 35. The
// characters `@`, `[`, `` ` `` and `{` are the ASCII neighbours of the two letter ranges and catch
// a bound that is off by one. "25x" fails on the letter because 25 still fits a `u8`, whereas
// "2560" has overflowed by its third digit.
TEST(IntParse, Table) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {P<u8>("255"), "255"},
      {P<u8>("256"), "PosOverflow"},
      {P<i8>("-128"), "-128"},
      {P<i8>("-129"), "NegOverflow"},
      {P<i8>("128"), "PosOverflow"},
      {P<i8>("-10000000", 2), "-128"},
      {P<i8>("7F", 16), "127"},
      {P<i8>("-80", 16), "-128"},
      {P<i8>("80", 16), "PosOverflow"},
      {P<u16>("zz", 36), "1295"},
      {P<u16>("Zz", 36), "1295"},
      {P<u16>("z", 35), "InvalidDigit"},
      {P<u16>("y", 35), "34"},
      {P<u16>("2", 2), "InvalidDigit"},
      {P<u16>("9", 9), "InvalidDigit"},
      {P<u16>("a", 10), "InvalidDigit"},
      {P<u16>("@", 36), "InvalidDigit"},
      {P<u16>("[", 36), "InvalidDigit"},
      {P<u16>("`", 36), "InvalidDigit"},
      {P<u16>("{", 36), "InvalidDigit"},
      {P<u32>("DeadBeef", 16), "3735928559"},
      // The first failure in byte order wins.
      {P<i32>("99999999999x"), "PosOverflow"},
      {P<i32>("-99999999999x"), "NegOverflow"},
      {P<i32>("1x99999999999"), "InvalidDigit"},
      {P<u8>("2560"), "PosOverflow"},
      {P<u8>("25x"), "InvalidDigit"},
      {P<u128>("340282366920938463463374607431768211456"), "PosOverflow"},
      {P<u128>(std::string(32, 'f').c_str(), 16), show<"{}">(~u128(0))},
      {P<i128>("-170141183460469231731687303715884105729"), "NegOverflow"},
      {P<u64>("18446744073709551616"), "PosOverflow"},
      {P<u64>("3w5e11264sgsf", 36), "18446744073709551615"},
      {P<u64>("3w5e11264sgsg", 36), "PosOverflow"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(IntParse, FromStrIsRadixTen) {
  EXPECT_EQ(text("-42").parse<i32>().unwrap(), -42);
  EXPECT_EQ(text("42").parse<u64>().unwrap(), 42u);
  EXPECT_EQ(text("ff").parse<u32>().unwrap_err(), num::ParseIntError(IntErrorKind::InvalidDigit));
  // A radix only known at run time takes the general path.
  volatile u32 ten = 10;
  // The `volatile` read keeps the compiler from treating the radix as a constant. The magnitude of
  // this minimum is one more than the maximum, so it cannot be built as a positive `i64` and then
  // negated.
  EXPECT_EQ(num::from_str_radix<i64>("-9223372036854775808", ten).unwrap(), std::numeric_limits<i64>::min());
}

TEST(IntParseDeathTest, RadixOutOfRangePanics) {
  // The text is empty here, yet the result is a panic and not `Empty`: the radix is checked before
  // the text.
  VREL_EXPECT_PANIC((void)num::from_str_radix<u32>("", 1), "from_str_radix_int: must lie in the range `[2, 36]` - found 1");
  VREL_EXPECT_PANIC((void)num::from_str_radix<i8>("5", 37), "from_str_radix_int: must lie in the range `[2, 36]` - found 37");
  VREL_EXPECT_PANIC((void)num::from_str_radix<u128>("5", 0), "from_str_radix_int: must lie in the range `[2, 36]` - found 0");
}

TEST(NonZero, ConstructParseAndFormat) {
  EXPECT_TRUE(num::NonZeroU32::new_(0).is_none());
  EXPECT_EQ(num::NonZeroU32::new_(5).unwrap().get(), 5u);
  EXPECT_TRUE(num::NonZeroI8::try_from(0).is_err());
  EXPECT_LT(num::NonZeroI64::new_(-3).unwrap(), num::NonZeroI64::new_(2).unwrap());

  using num::ParseIntError;
  EXPECT_EQ(text("0").parse<num::NonZeroU8>().unwrap_err(), ParseIntError(IntErrorKind::Zero));
  // "-0" is a valid zero for a signed type, so it reaches the `Zero` check; for `NonZeroU32` the
  // sign already fails.
  EXPECT_EQ(text("-0").parse<num::NonZeroI32>().unwrap_err(), ParseIntError(IntErrorKind::Zero));
  EXPECT_EQ(text("000").parse<num::NonZeroU128>().unwrap_err(), ParseIntError(IntErrorKind::Zero));
  // Other failures are those of the underlying type.
  EXPECT_EQ(text("-0").parse<num::NonZeroU32>().unwrap_err(), ParseIntError(IntErrorKind::InvalidDigit));
  EXPECT_EQ(text("256").parse<num::NonZeroU8>().unwrap_err(), ParseIntError(IntErrorKind::PosOverflow));
  EXPECT_EQ(text("").parse<num::NonZeroUsize>().unwrap_err(), ParseIntError(IntErrorKind::Empty));
  EXPECT_EQ(text("-128").parse<num::NonZeroI8>().unwrap().get(), -128);

  const num::NonZeroU32 n = num::NonZeroU32::new_(255).unwrap();
  // Each specifier acts as on the plain integer; `{:>5}` adds two spaces of padding after the
  // separating one.
  EXPECT_EQ(show<"{} {:?} {:#x} {:>5} {:e}">(n, n, n, n, n), "255 255 0xff   255 2.55e2");
  EXPECT_EQ(show<"{:?}">(Option<num::NonZeroI16>(num::NonZeroI16::new_(-7))), "Some(-7)");
}

}  // namespace
