// Text-to-float conversion against the C library's correctly rounded strtod and strtof, on
// random texts of every shape: short, 17 to 20 digits, hundreds and thousands of digits, near
// the subnormal and overflow edges, and exact halfway points.
#include "vrel/core/num/dec2flt/dec2flt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

using namespace vrel;

namespace {

size_t sample_count() {
  const char* env = std::getenv("VREL_FLOAT_ORACLE_COUNT");
  return env ? std::strtoull(env, nullptr, 10) : 20000;
}

template <class T>
T ours(const std::string& s) {
  auto r = Str::from_raw_parts(s.data(), s.size()).parse<T>();
  EXPECT_TRUE(r.is_ok()) << s;
  return r.is_ok() ? r.unwrap_unchecked() : T(-12345);
}

template <class T>
T reference(const std::string& s) {
  if constexpr (sizeof(T) == 8)
    return std::strtod(s.c_str(), nullptr);
  else
    return std::strtof(s.c_str(), nullptr);
}

template <class T>
void expect_same(const std::string& s) {
  T a = ours<T>(s), b = reference<T>(s);
  ASSERT_EQ(std::memcmp(&a, &b, sizeof(T)), 0) << s << " ours " << a << " reference " << b;
}

std::string digits(std::mt19937_64& rng, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('0' + rng() % 10);
  if (!s.empty() && s[0] == '0') s[0] = char('1' + rng() % 9);
  return s;
}

// d.ddd...e<exp> with `n` digits.
std::string sci(std::mt19937_64& rng, size_t n, int exp) {
  std::string d = digits(rng, n);
  std::string s = d.substr(0, 1);
  if (n > 1) s += "." + d.substr(1);
  return s + "e" + std::to_string(exp);
}

template <class T>
void random_texts(uint64_t seed, int min_exp, int max_exp) {
  std::mt19937_64 rng(seed);
  const size_t n = sample_count();
  for (size_t i = 0; i < n; ++i) {
    const int exp = min_exp + static_cast<int>(rng() % static_cast<unsigned>(max_exp - min_exp + 1));
    size_t len;
    switch (i % 5) {
      case 0: len = 1 + rng() % 8; break;
      case 1: len = 17 + rng() % 4; break;
      case 2: len = 1 + rng() % 40; break;
      case 3: len = 800; break;
      default: len = (i % 50 == 4) ? 5000 : 100 + rng() % 300; break;
    }
    expect_same<T>(sci(rng, len, exp));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(Dec2FltOracle, RandomF64) { random_texts<double>(11, -330, 310); }
TEST(Dec2FltOracle, RandomF32) { random_texts<float>(12, -50, 40); }

// Values at the edges: the subnormal range, the smallest values, the largest, plain decimals.
TEST(Dec2FltOracle, EdgesF64) {
  std::mt19937_64 rng(13);
  for (int i = 0; i < 4000; ++i) {
    expect_same<double>(sci(rng, 1 + rng() % 25, -324 + static_cast<int>(rng() % 20)));
    expect_same<double>(sci(rng, 1 + rng() % 25, 300 + static_cast<int>(rng() % 10)));
    expect_same<double>(sci(rng, 1 + rng() % 25, -20 + static_cast<int>(rng() % 45)));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Exact halfway points between neighbouring floats, and one unit of the last digit off them:
// the bits of m + 1/2 written out exactly by printf.
template <class T>
void halfway(uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string buf(2000, '\0');
  for (int i = 0; i < 3000; ++i) {
    T v;
    if constexpr (sizeof(T) == 8) {
      u64 b = rng() & 0x7FEFFFFFFFFFFFFFull;
      if (i % 4 == 0) b &= 0x000FFFFFFFFFFFFFull;  // subnormal
      std::memcpy(&v, &b, 8);
    } else {
      u32 b = static_cast<u32>(rng()) & 0x7F7FFFFFu;
      if (i % 4 == 0) b &= 0x007FFFFFu;
      std::memcpy(&v, &b, 4);
    }
    const long double mid = (static_cast<long double>(v) + static_cast<long double>(std::nextafter(v, T(INFINITY)))) / 2;
    // long double holds every f64 midpoint exactly except at the very top of the range.
    if (!std::isfinite(mid)) continue;
    int len = std::snprintf(buf.data(), buf.size(), "%.1100Le", mid);
    std::string s(buf.data(), len);
    // Trim the exact expansion's trailing zeros (keep the exponent).
    size_t e = s.find('e');
    std::string m = s.substr(0, e), x = s.substr(e);
    while (m.back() == '0') m.pop_back();
    if (m.back() == '.') m.pop_back();
    expect_same<T>(m + x);
    // Just above and just below the halfway point.
    expect_same<T>(m + "00000000000000000001" + x);
    if (m.find('.') != std::string::npos) {
      std::string below = m;
      size_t k = below.size() - 1;
      while (below[k] == '0' || below[k] == '.') --k;
      below[k] = char(below[k] - 1);
      expect_same<T>(below + "99999999999999999999" + x);
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(Dec2FltOracle, HalfwayF64) { halfway<double>(14); }
TEST(Dec2FltOracle, HalfwayF32) { halfway<float>(15); }

}  // namespace
