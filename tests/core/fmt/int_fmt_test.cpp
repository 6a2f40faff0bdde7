// Integer and address renderings: decimal, the radix forms, the exponent forms, `Debug` and
// `Pointer`, and the building blocks behind them.
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/core/fmt/fixed_buf.h"
#include "vrel/core/fmt/internal/num.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace vrel;
using vrel_test::show;

namespace {

constexpr u128 U128_MAX = ~u128(0);
constexpr i128 I128_MIN = -static_cast<i128>(U128_MAX >> 1) - 1;
constexpr u128 POW10_19 = 10000000000000000000ULL;

TEST(IntDisplay, EdgeValues) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {show<"{}">(i8{-128}), "-128"},
      {show<"{}">(i16{-32768}), "-32768"},
      {show<"{}">(std::numeric_limits<i32>::min()), "-2147483648"},
      {show<"{}">(std::numeric_limits<i64>::min()), "-9223372036854775808"},
      {show<"{}">(std::numeric_limits<long long>::min()), "-9223372036854775808"},
      {show<"{}">(I128_MIN), "-170141183460469231731687303715884105728"},
      {show<"{}">(static_cast<i128>(U128_MAX >> 1)), "170141183460469231731687303715884105727"},
      {show<"{}">(U128_MAX), "340282366920938463463374607431768211455"},
      {show<"{}">(std::numeric_limits<u64>::max()), "18446744073709551615"},
      {show<"{}">(u8{255}), "255"},
      {show<"{}">(0), "0"},
      {show<"{}">(u128(0)), "0"},
      // The four-digit loop writes "0000".
      {show<"{}">(10000), "10000"},
      {show<"{}">(100000000u), "100000000"},
      // Zero fill between the 19-digit chunks of 128-bit values.
      {show<"{}">(POW10_19), "10000000000000000000"},
      {show<"{}">(u128(POW10_19)), "10000000000000000000"},
      {show<"{}">(u128(POW10_19) * POW10_19), "100000000000000000000000000000000000000"},
      {show<"{}">(u128(POW10_19) * POW10_19 + 7), "100000000000000000000000000000000000007"},
      {show<"{}">(-i128(POW10_19)), "-10000000000000000000"},
      // Sign and padding go through the integral padding.
      {show<"{:+}">(5), "+5"},
      {show<"{:05}">(-42), "-0042"},
      {show<"{:>6}|">(i8{-7}), "    -7|"},
      {show<"{:<4}|">(7u), "7   |"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(IntRadix, BitsPrefixesAndPadding) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {show<"{:x}">(i8{-1}), "ff"},
      {show<"{:#x}">(i8{-1}), "0xff"},
      {show<"{:#X}">(i8{-1}), "0xFF"},
      {show<"{:X}">(0xabcdefu), "ABCDEF"},
      {show<"{:#b}">(5), "0b101"},
      {show<"{:#08b}">(5), "0b000101"},
      {show<"{:08b}">(5u), "00000101"},
      {show<"{:#o}">(8), "0o10"},
      {show<"{:o}">(i16{-1}), "177777"},
      {show<"{:x}">(0), "0"},
      {show<"{:#b}">(0u), "0b0"},
      // Never a `-`; a `+` only when asked for.
      {show<"{:+x}">(i32{-1}), "+ffffffff"},
      {show<"{:b}">(std::numeric_limits<i64>::min()), "1" + std::string(63, '0')},
      {show<"{:x}">(i128{-1}), std::string(32, 'f')},
      {show<"{:x}">(u128(1) << 64), "10000000000000000"},
      {show<"{:b}">(U128_MAX), std::string(128, '1')},
      {show<"{:o}">(U128_MAX), "3" + std::string(42, '7')},
      // The sign goes before the prefix, with and without padding.
      {show<"{:+#x}">(255), "+0xff"},
      {show<"{:+#8x}|">(255), "   +0xff|"},
      {show<"{:+#08x}|">(255), "+0x000ff|"},
      {show<"{:>#8x}|">(255), "    0xff|"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(IntDebug, HexFlagsPickTheRadix) {
  EXPECT_EQ(show<"{:?}">(255), "255");
  EXPECT_EQ(show<"{:x?}">(255), "ff");
  EXPECT_EQ(show<"{:X?}">(255), "FF");
  EXPECT_EQ(show<"{:X?}">(i8{-1}), "FF");
  EXPECT_EQ(show<"{:#x?}">(255), "0xff");
  // The flags reach integers inside structures.
  EXPECT_EQ(show<"{:x?}">(Option<u32>(255)), "Some(ff)");
  EXPECT_EQ(show<"{:?}">(std::numeric_limits<i64>::min()), "-9223372036854775808");
}

TEST(IntExp, Renderings) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {show<"{:e}">(1234), "1.234e3"},
      {show<"{:e}">(1000), "1e3"},
      {show<"{:e}">(5), "5e0"},
      {show<"{:e}">(0), "0e0"},
      {show<"{:.2e}">(5), "5.00e0"},
      {show<"{:.2e}">(1000), "1.00e3"},
      {show<"{:.1e}">(1250), "1.3e3"},
      {show<"{:.0e}">(1500), "2e3"},
      {show<"{:.0e}">(95), "1e2"},
      {show<"{:.1e}">(999), "1.0e3"},
      {show<"{:.2e}">(1999), "2.00e3"},
      {show<"{:.1e}">(1249), "1.2e3"},
      {show<"{:.3e}">(123456789012LL), "1.235e11"},
      {show<"{:.0e}">(7), "7e0"},
      {show<"{:.2e}">(0), "0.00e0"},
      {show<"{:E}">(1234), "1.234E3"},
      {show<"{:e}">(1000000000000ULL), "1e12"},
      {show<"{:+e}">(-5), "-5e0"},
      {show<"{:+e}">(5), "+5e0"},
      {show<"{:e}">(i8{-128}), "-1.28e2"},
      {show<"{:e}">(U128_MAX), "3.40282366920938463463374607431768211455e38"},
      {show<"{:.0e}">(U128_MAX), "3e38"},
      {show<"{:e}">(I128_MIN), "-1.70141183460469231731687303715884105728e38"},
      {show<"{:.40e}">(12), "1.2000000000000000000000000000000000000000e1"},
      {show<"{:.1e}">(u128(POW10_19) * POW10_19 - 1), "1.0e38"},
      // Padding as for floats: right by default, zeros after the sign.
      {show<"{:8e}|">(5), "     5e0|"},
      {show<"{:<8e}|">(5), "5e0     |"},
      {show<"{:010e}">(-5), "-0000005e0"},
      {show<"{:+08.1e}">(15), "+001.5e1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Renders the pointer inside a placeholder with options of its own, then checks that the
// formatter's options came back.
struct PointerProbe {
  const void* p;
};

}  // namespace

template <>
struct vrel::fmt::Pointer<PointerProbe> {
  static fmt::Result fmt(const PointerProbe& v, fmt::Formatter& f) {
    const u32 flags = f.flags();
    const Option<usize> width = f.width();
    fmt::Result r = fmt::Pointer<const void*>::fmt(v.p, f);
    EXPECT_EQ(f.flags(), flags);
    EXPECT_EQ(f.width(), width);
    return r;
  }
};

namespace {

TEST(IntPointer, Renderings) {
  const void* p = reinterpret_cast<const void*>(usize{0x1f});
  EXPECT_EQ(show<"{:p}">(p), "0x1f");
  EXPECT_EQ(show<"{:#p}">(p), "0x000000000000001f");
  EXPECT_EQ(show<"{:#20p}">(p), "0x00000000000000001f");
  EXPECT_EQ(show<"{:>8p}|">(p), "    0x1f|");
  EXPECT_EQ(show<"{:?}">(p), "0x1f");
  EXPECT_EQ(show<"{:p}">(static_cast<const int*>(nullptr)), "0x0");
  EXPECT_EQ(show<"{:p}">(reinterpret_cast<int*>(~usize(0))), "0xffffffffffffffff");
  void (*fn)() = nullptr;
  EXPECT_EQ(show<"{:p}">(fn), "0x0");

  // Width and flags come back also when the sink fails.
  EXPECT_EQ(show<"{:#p}">(PointerProbe{p}), "0x000000000000001f");
  EXPECT_EQ(show<"{:>9p}">(PointerProbe{p}), "     0x1f");
  vrel_test::RecordingSink failing;
  failing.fail_after = 0;
  EXPECT_TRUE(fmt::write<"{:#p}">(failing, PointerProbe{p}).is_err());
}

TEST(IntFmt, SinkFailurePassesThrough) {
  fmt::FixedBuf<3> small;
  EXPECT_TRUE(fmt::write<"{}">(small, 1234).is_err());
  EXPECT_TRUE(fmt::write<"{:e}">(small, 1234).is_err());
  EXPECT_TRUE(fmt::write<"{:#x}">(small, 1234).is_err());
  EXPECT_TRUE(fmt::write<"{}">(small, U128_MAX).is_err());
  small.clear();
  EXPECT_TRUE(fmt::write<"{}">(small, 123).is_ok());
  EXPECT_EQ(vrel_test::str(small.as_str()), "123");
}

// The reference decimal text of a value of at most 64 bits.
template <class T>
std::string ref_dec(T v) {
  char buf[32];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Values of every digit count and both sides of every power of ten and of two.
std::vector<u64> boundary_values() {
  std::vector<u64> out = {0, ~u64(0), ~u64(0) - 1};
  u64 p = 1;
  for (int k = 0; k <= 19; ++k, p *= 10) out.insert(out.end(), {p - 1, p, p + 1, 2 * p - 1});
  for (int k = 0; k < 64; ++k) out.insert(out.end(), {(u64(1) << k) - 1, u64(1) << k});
  return out;
}

// A fixed buffer takes an integer's rendering straight into its free bytes: the text is the
// same as through any other sink, the bytes already written stay, and what the rendering
// scribbles past its end is not part of the text.
template <class T>
void check_in_place(T v) {
  fmt::FixedBuf<64> buf;
  ASSERT_TRUE(fmt::write<"<">(buf).is_ok());
  ASSERT_TRUE(fmt::write<"{}">(buf, v).is_ok());
  ASSERT_TRUE(fmt::write<"|{:?}|{}>">(buf, v, v).is_ok());
  const std::string d = ref_dec(v);
  ASSERT_EQ(vrel_test::str(buf.as_str()), "<" + d + "|" + d + "|" + d + ">");
  // The same text through a sink that is only known as a `fmt::Write`.
  vrel_test::RecordingSink rec;
  fmt::Write& any = rec;
  ASSERT_TRUE(fmt::write<"{}">(any, v).is_ok());
  ASSERT_EQ(rec.out, d);
}

TEST(IntInPlace, MatchesTheReferenceForEveryWidth) {
  std::mt19937_64 rng(26);
  std::vector<u64> bits = boundary_values();
  for (int i = 0; i < 3000; ++i) bits.push_back(rng() >> (rng() % 64));
  for (u64 b : bits) {
    check_in_place(b);
    check_in_place(static_cast<i64>(b));
    check_in_place(static_cast<i64>(0 - b));
    check_in_place(static_cast<u32>(b));
    check_in_place(static_cast<i32>(b));
    check_in_place(static_cast<u16>(b));
    check_in_place(static_cast<i16>(b));
    check_in_place(static_cast<u8>(b));
    check_in_place(static_cast<signed char>(b));
    if (HasFatalFailure()) return;
  }
}

// Near the end of the buffer the rendering goes through the ordinary write, which fails without
// touching the buffer when the text does not fit.
TEST(IntInPlace, NearTheEndOfTheBuffer) {
  const i64 values[] = {0, 7, -7, 1234567, std::numeric_limits<i64>::min()};
  for (usize used = 0; used <= 40; ++used) {
    for (u64 u : {u64(5), u64(12345678901234ULL), ~u64(0)}) {
      fmt::FixedBuf<40> buf;
      const std::string pre(used, 'x');
      ASSERT_TRUE(buf.write_str(Str::from_raw_parts(pre.data(), pre.size())).is_ok());
      const std::string d = ref_dec(u);
      const bool fits = used + d.size() <= 40;
      EXPECT_EQ(fmt::write<"{}">(buf, u).is_ok(), fits) << used << " " << d;
      EXPECT_EQ(vrel_test::str(buf.as_str()), fits ? pre + d : pre);
    }
    for (i64 v : values) {
      fmt::FixedBuf<40> buf;
      const std::string pre(used, 'x');
      ASSERT_TRUE(buf.write_str(Str::from_raw_parts(pre.data(), pre.size())).is_ok());
      const std::string d = ref_dec(v);
      const bool fits = used + d.size() <= 40;
      EXPECT_EQ(fmt::write<"{}">(buf, v).is_ok(), fits) << used << " " << d;
      EXPECT_EQ(vrel_test::str(buf.as_str()), fits ? pre + d : pre);
    }
  }
}

// The digit count against the reference at every boundary, and the in-place writer keeps to
// its 22 bytes: nothing before the first digit, nothing from the 23rd on.
TEST(IntInternals, DigitCountAndInPlaceBounds) {
  for (u64 v : boundary_values()) {
    const std::string d = ref_dec(v);
    ASSERT_EQ(fmt::fmt_internal::dec_len_u64(v), d.size()) << d;
    u8 buf[48];
    std::memset(buf, '#', sizeof buf);
    u8* const end = fmt::fmt_internal::put_dec_u64(v, buf + 8);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(buf + 8), reinterpret_cast<char*>(end)), d);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(buf), 8), std::string(8, '#'));
    for (u8* p = buf + 8 + 22; p < buf + sizeof buf; ++p) ASSERT_EQ(*p, '#') << d;
  }
}

// The 10^19 split against the compiler's own 128-bit division, at both sides of the 2^83
// switch and at chunk boundaries.
TEST(IntInternals, DivisionBy1e19) {
  std::vector<u128> xs = {0, 1, POW10_19 - 1, POW10_19, POW10_19 + 1, (u128(1) << 83) - 1, u128(1) << 83,
                          (u128(1) << 83) + 1, U128_MAX, U128_MAX - 1, u128(POW10_19) * POW10_19,
                          u128(POW10_19) * POW10_19 - 1, u128(POW10_19) * 17 - 1};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    u128 x = (u128(rng()) << 64) | rng();
    xs.push_back(x >> (rng() % 128));
  }
  for (u128 x : xs) {
    const fmt::fmt_internal::Div1e19 d = fmt::fmt_internal::udiv_1e19(x);
    ASSERT_TRUE(d.quot == x / POW10_19 && d.rem == static_cast<u64>(x % POW10_19)) << static_cast<u64>(x >> 64) << ":" << static_cast<u64>(x);
  }
}

TEST(IntInternals, ParseU64IntoWritesNoLeadingZeros) {
  struct Case {
    u64 n;
    const char* want;
  } cases[] = {{0, "0"},
               {9, "9"},
               {10, "10"},
               {10000, "10000"},
               {100000000, "100000000"},
               {10000000000000000ULL, "10000000000000000"},
               {9999999999999999999ULL, "9999999999999999999"},
               {1234567890123456789ULL, "1234567890123456789"}};
  for (const Case& c : cases) {
    u8 buf[39];
    usize curr = 20;
    fmt::fmt_internal::parse_u64_into(c.n, buf, &curr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + curr), 20 - curr), c.want);
  }
}

TEST(IntInternalsDeathTest, ContractPanics) {
  u8 buf[39];
  usize curr = 19;
  VREL_EXPECT_PANIC(fmt::fmt_internal::parse_u64_into(1, buf, &curr), "assertion failed: *curr > 19");
  VREL_EXPECT_PANIC(fmt::fmt_internal::Binary::digit(2), "number not in the range 0..=1: 2");
  VREL_EXPECT_PANIC(fmt::fmt_internal::UpperHex::digit(16), "number not in the range 0..=15: 16");
  EXPECT_EQ(fmt::fmt_internal::UpperHex::digit(15), 'F');
  EXPECT_EQ(fmt::fmt_internal::Octal::digit(7), '7');
}

}  // namespace
