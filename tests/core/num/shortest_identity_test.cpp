// The shortest digits of every path (the fast generator with its fallbacks, the exact generator
// alone, the rendered `{:e}`, `{}` and `{:?}` texts) against the reference generators of
// shortest_reference.h on fixed samples: random bit patterns, the inputs the fast generator
// declines, powers of two, subnormals and the ends of each format. `make soak-shortest` runs
// the same comparison over far more.
#include "tests/core/num/shortest_reference.h"
#include "vrel/core/fmt/fixed_buf.h"
#include "vrel/core/fmt/float.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/num/flt2dec/decoder.h"
#include "vrel/core/num/flt2dec/strategy/dragon.h"
#include "vrel/core/num/flt2dec/strategy/grisu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace vrel;
using namespace vrel::num::flt2dec;
namespace grisu = strategy::grisu;
namespace dragon = strategy::dragon;

namespace {

std::string text(const u8* buf, Digits d) {
  return std::string(reinterpret_cast<const char*>(buf), d.len) + "e" + std::to_string(d.exp);
}

template <class T>
std::string render_dec(T v, bool debug, Option<usize> width) {
  fmt::FixedBuf<512> buf;
  fmt::Formatter f(buf);
  f.set_width(width);
  EXPECT_TRUE((debug ? fmt::Debug<T>::fmt(v, f) : fmt::Display<T>::fmt(v, f)).is_ok());
  return std::string(buf.as_str().data(), buf.as_str().len());
}

template <class T>
std::string render_exp(T v, bool upper, Option<usize> width) {
  fmt::FixedBuf<64> buf;
  fmt::Formatter f(buf);
  f.set_width(width);
  EXPECT_TRUE((upper ? fmt::UpperExp<T>::fmt(v, f) : fmt::LowerExp<T>::fmt(v, f)).is_ok());
  return std::string(buf.as_str().data(), buf.as_str().len());
}

// Every path against the references for one value; `with_exact` also runs the exact generator
// on its own (the slow one, so only on part of the sample).
template <class T>
void check(T v, bool with_exact) {
  const DecodeResult dr = decode(v);
  if (dr.full.kind != FullDecoded::Kind::Finite) return;
  const Decoded& d = dr.full.finite;
  u8 want[MAX_SIG_DIGITS], got[MAX_SIG_DIGITS];
  const Digits r = shortest_reference::reference_shortest(d, want);
  const std::string expect = text(want, r);
  ASSERT_EQ(text(got, grisu::format_shortest(d, SliceMut<u8>(got, MAX_SIG_DIGITS))), expect) << v;
  if (with_exact) {
    u8 ref[MAX_SIG_DIGITS];
    const Digits x = shortest_reference::exact_shortest(d, ref);
    ASSERT_EQ(text(ref, x), expect) << v;  // the references agree with each other
    ASSERT_EQ(text(got, dragon::format_shortest(d, SliceMut<u8>(got, MAX_SIG_DIGITS))), expect) << v;
  }
  const std::string digits(reinterpret_cast<const char*>(want), r.len);
  const bool upper = (r.len & 1) != 0;
  const std::string form = shortest_reference::exp_form(digits, r.exp, dr.negative, upper);
  ASSERT_EQ(render_exp(v, upper, None), form) << v;
  ASSERT_EQ(render_exp(v, upper, usize(1)), form) << v;  // the padded path, width below the length
  for (bool debug : {false, true}) {
    const std::string dec = shortest_reference::dec_form(digits, r.exp, dr.negative, debug ? 1 : 0);
    ASSERT_EQ(render_dec(v, debug, None), dec) << v;
    ASSERT_EQ(render_dec(v, debug, usize(1)), dec) << v;
  }
}

template <class T, class Bits>
T from_bits(Bits b) {
  T v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

template <class T>
bool first_generator_declines(T v) {
  const DecodeResult dr = decode(v);
  u8 buf[MAX_SIG_DIGITS];
  return dr.full.kind == FullDecoded::Kind::Finite &&
         !shortest_reference::fast_shortest_as_first_written(dr.full.finite, buf).has_value();
}

TEST(ShortestIdentity, RandomBitPatterns) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    ASSERT_NO_FATAL_FAILURE(check(from_bits<double>(rng()), i % 10 == 0));
    ASSERT_NO_FATAL_FAILURE(check(from_bits<float>(static_cast<u32>(rng())), i % 10 == 0));
  }
}

// The inputs the fast generator gives up on, where the fallback decides every digit.
TEST(ShortestIdentity, DeclinedInputs) {
  std::mt19937_64 rng(8);
  usize f64_declined = 0, f32_declined = 0;
  for (int i = 0; i < 10000000; ++i) {
    const u64 raw = rng();
    const double v = from_bits<double>(raw);
    if (first_generator_declines(v)) {
      ++f64_declined;
      ASSERT_NO_FATAL_FAILURE(check(v, true));
    }
    if (i % 4 == 0) {
      const float w = from_bits<float>(static_cast<u32>(raw >> 32));
      if (first_generator_declines(w)) {
        ++f32_declined;
        ASSERT_NO_FATAL_FAILURE(check(w, true));
      }
    }
  }
  // About one in two hundred: a count far off means the sample no longer tests the fallback.
  EXPECT_GT(f64_declined, usize(20000));
  EXPECT_GT(f32_declined, usize(1000));
}

template <class T, class Bits, int FRACTION, int EXPONENT>
void ends_and_powers_of_two() {
  std::vector<T> v;
  for (int b = 0; b < FRACTION; ++b) v.push_back(from_bits<T>(Bits(1) << b));  // subnormal powers
  for (Bits e = 1; e < (Bits(1) << EXPONENT) - 1; ++e) {
    const Bits base = e << FRACTION;
    v.push_back(from_bits<T>(base));                       // normal powers of two
    v.push_back(from_bits<T>(base - 1));                   // the value just below
    v.push_back(from_bits<T>(base + 1));                   // and just above
    v.push_back(from_bits<T>(base | (Bits(1) << (FRACTION - 1))));  // 1.5 * 2^e
  }
  std::mt19937_64 rng(9);
  for (int i = 0; i < 20000; ++i) v.push_back(from_bits<T>(static_cast<Bits>(rng()) & ((Bits(1) << FRACTION) - 1)));
  v.push_back(std::numeric_limits<T>::max());
  v.push_back(std::numeric_limits<T>::denorm_min());
  v.push_back(std::numeric_limits<T>::min());
  for (T x : v) {
    ASSERT_NO_FATAL_FAILURE(check(x, true));
    ASSERT_NO_FATAL_FAILURE(check(-x, false));
  }
}

TEST(ShortestIdentity, PowersOfTwoSubnormalsAndEnds) {
  ends_and_powers_of_two<double, u64, 52, 11>();
  ends_and_powers_of_two<float, u32, 23, 8>();
}

// The smallest subnormals (an interval as wide as the value), the largest value, an integer
// between two doubles, short ones.
TEST(ShortestIdentity, HandPicked) {
  auto digits = [](double v) {
    u8 buf[MAX_SIG_DIGITS];
    return text(buf, grisu::format_shortest(decode(v).full.finite, SliceMut<u8>(buf, MAX_SIG_DIGITS)));
  };
  EXPECT_EQ(digits(5e-324), "5e-323");
  EXPECT_EQ(digits(1e-323), "1e-322");
  EXPECT_EQ(digits(1.7976931348623157e308), "17976931348623157e309");
  EXPECT_EQ(digits(9007199254740993.0), "9007199254740992e16");
  EXPECT_EQ(digits(0.3), "3e0");
  EXPECT_EQ(digits(1.0), "1e1");
}

}  // namespace
