// Float rendering against independent oracles on random bit patterns: the C++ library's
// shortest conversion for the shortest forms, the C library's exact printf for the exact ones.
// VREL_FLOAT_ORACLE_COUNT raises the number of samples (the default keeps the suite quick).
#include "tests/support/sink.h"
#include "vrel/core/fmt/float.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

using namespace vrel;

namespace {

size_t sample_count() {
  const char* env = std::getenv("VREL_FLOAT_ORACLE_COUNT");
  return env ? std::strtoull(env, nullptr, 10) : 100000;
}

template <class T>
T random_finite(std::mt19937_64& rng) {
  for (;;) {
    T v;
    if constexpr (sizeof(T) == 8) {
      u64 b = rng();
      std::memcpy(&v, &b, 8);
    } else {
      u32 b = static_cast<u32>(rng());
      std::memcpy(&v, &b, 4);
    }
    if (std::isfinite(v) && v != 0) return v;
  }
}

// Splits d.ddde[-]x into its digits and decimal exponent.
void split_exp(const std::string& s, std::string& digits, int& exp) {
  size_t e = s.find_first_of("eE");
  digits.clear();
  for (size_t i = 0; i < e; ++i)
    if (s[i] >= '0' && s[i] <= '9') digits += s[i];
  exp = std::atoi(s.c_str() + e + 1);
}

template <class T>
T parse_back(const std::string& s) {
  if constexpr (sizeof(T) == 8)
    return std::strtod(s.c_str(), nullptr);
  else
    return std::strtof(s.c_str(), nullptr);
}

// True when v lies exactly halfway between the two candidate digit strings (same length,
// same exponent): v's exact expansion is the shorter of them followed by a 5.
template <class T>
bool exactly_between(T v, const std::string& a, const std::string& b, int exp) {
  // (800 digits hold every f64 exactly.)
  char buf[1024];
  std::snprintf(buf, sizeof buf, "%.800e", static_cast<double>(std::fabs(v)));
  std::string digits;
  int e;
  split_exp(buf, digits, e);
  if (e != exp) return false;
  const std::string& lo = a < b ? a : b;
  std::string mid = lo + "5";
  if (digits.compare(0, mid.size(), mid) != 0) return false;
  return digits.find_first_not_of('0', mid.size()) == std::string::npos;
}

template <class T>
void shortest_against_to_chars(uint64_t seed) {
  std::mt19937_64 rng(seed);
  const size_t n = sample_count();
  size_t ties = 0;
  for (size_t i = 0; i < n; ++i) {
    T v = random_finite<T>(rng);
    std::string ours = vrel_test::show<"{:e}">(v);
    char ref[64];
    auto r = std::to_chars(ref, ref + sizeof ref, v, std::chars_format::scientific);
    std::string theirs(ref, r.ptr);
    std::string d1, d2;
    int e1, e2;
    split_exp(ours, d1, e1);
    split_exp(theirs, d2, e2);
    // Display must read back as the same bits.
    std::string dec = vrel_test::show<"{}">(v);
    ASSERT_EQ(parse_back<T>(dec), v) << dec;
    if (d1 == d2 && e1 == e2) continue;
    // Two shortest candidates equally close to v may legitimately differ in the last digit.
    ASSERT_TRUE(d1.size() == d2.size() && e1 == e2 && exactly_between(v, d1, d2, e1))
        << "ours " << ours << " reference " << theirs;
    ASSERT_EQ(parse_back<T>(ours), v);
    ++ties;
  }
  std::printf("[ info ] %zu samples, %zu equally close pairs resolved differently\n", n, ties);
}

TEST(FloatOracle, ShortestF64) { shortest_against_to_chars<double>(1); }
TEST(FloatOracle, ShortestF32) { shortest_against_to_chars<float>(2); }

template <class T>
void exact_against_printf(uint64_t seed) {
  std::mt19937_64 rng(seed);
  const size_t n = sample_count() / 4;
  std::string ref(2048, '\0');
  for (size_t i = 0; i < n; ++i) {
    T v = random_finite<T>(rng);
    const int p = static_cast<int>(rng() % 31);
    const usize up = static_cast<usize>(p);
    int len = std::snprintf(ref.data(), ref.size(), "%.*f", p, static_cast<double>(v));
    ASSERT_EQ(vrel_test::show<"{:.*}">(up, v), std::string(ref.data(), len));

    len = std::snprintf(ref.data(), ref.size(), "%.*e", p, static_cast<double>(v));
    // The C library writes e+05; this library writes e5.
    std::string want(ref.data(), len);
    size_t e = want.find('e');
    std::string mant = want.substr(0, e);
    int x = std::atoi(want.c_str() + e + 1);
    want = mant + "e" + std::to_string(x);
    ASSERT_EQ(vrel_test::show<"{:.*e}">(up, v), want);
  }
}

TEST(FloatOracle, ExactF64) { exact_against_printf<double>(3); }
TEST(FloatOracle, ExactF32) { exact_against_printf<float>(4); }

// The exact generator's fallback path on its own: long outputs, which the fast path declines.
TEST(FloatOracle, LongExactOutputs) {
  std::mt19937_64 rng(5);
  std::string ref(4096, '\0');
  for (int i = 0; i < 300; ++i) {
    double v = random_finite<double>(rng);
    const int p = 300 + static_cast<int>(rng() % 800);
    int len = std::snprintf(ref.data(), ref.size(), "%.*e", p, v);
    std::string want(ref.data(), len);
    size_t e = want.find('e');
    want = want.substr(0, e) + "e" + std::to_string(std::atoi(want.c_str() + e + 1));
    ASSERT_EQ(vrel_test::show<"{:.*e}">(static_cast<usize>(p), v), want);
  }
}

}  // namespace
