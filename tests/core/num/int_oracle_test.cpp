// Random values of every width: decimal, lower-case hexadecimal and octal renderings agree with
// the C library's, and parsing each rendering gives the value back.
#include "tests/support/sink.h"
#include "vrel/core/num/int_parse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

using namespace vrel;
using vrel_test::show;

namespace {

std::string c_format(const char* directive, unsigned long long v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, directive, v);
  return buf;
}
std::string c_format_signed(long long v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lld", v);
  return buf;
}

// 128-bit references from 64-bit pieces.
std::string ref_dec_u128(u128 v) {
  const u64 e19 = 10000000000000000000ULL;
  if (v >> 64 == 0) return c_format("%llu", static_cast<u64>(v));
  return ref_dec_u128(v / e19) + c_format("%019llu", static_cast<u64>(v % e19));
}
std::string ref_hex_u128(u128 v) {
  if (v >> 64 == 0) return c_format("%llx", static_cast<u64>(v));
  return c_format("%llx", static_cast<u64>(v >> 64)) + c_format("%016llx", static_cast<u64>(v));
}
std::string ref_oct_u128(u128 v) {
  // 63 bits are exactly 21 octal digits.
  if (v >> 63 == 0) return c_format("%llo", static_cast<u64>(v));
  return ref_oct_u128(v >> 63) + c_format("%021llo", static_cast<u64>(v & ((u128(1) << 63) - 1)));
}

template <class T>
struct Reference {
  using U = typename num::IntInfo<T>::Unsigned;
  static std::string dec(T v) {
    if constexpr (num::IntInfo<T>::BITS == 128) {
      if constexpr (num::IntInfo<T>::SIGNED) {
        if (v < 0) return "-" + ref_dec_u128(~static_cast<u128>(v) + 1);
      }
      return ref_dec_u128(static_cast<u128>(v));
    } else if constexpr (num::IntInfo<T>::SIGNED) {
      return c_format_signed(v);
    } else {
      return c_format("%llu", v);
    }
  }
  static std::string hex(T v) {
    if constexpr (num::IntInfo<T>::BITS == 128) return ref_hex_u128(static_cast<u128>(v));
    else return c_format("%llx", static_cast<U>(v));
  }
  static std::string oct(T v) {
    if constexpr (num::IntInfo<T>::BITS == 128) return ref_oct_u128(static_cast<u128>(v));
    else return c_format("%llo", static_cast<U>(v));
  }
};

template <class T>
void check_random(std::mt19937_64& rng, int count) {
  using U = typename num::IntInfo<T>::Unsigned;
  SCOPED_TRACE(std::string(num::IntInfo<T>::SIGNED ? "i" : "u") + std::to_string(num::IntInfo<T>::BITS));
  for (int i = 0; i < count; ++i) {
    // All magnitudes alike: random bits shifted down by a random amount.
    u128 bits = (u128(rng()) << 64) | rng();
    bits >>= rng() % 128;
    T v = static_cast<T>(static_cast<U>(bits));
    if (num::IntInfo<T>::SIGNED && (rng() & 1)) v = static_cast<T>(U(0) - static_cast<U>(v));

    const std::string dec = show<"{}">(v), hex = show<"{:x}">(v), oct = show<"{:o}">(v);
    ASSERT_EQ(dec, Reference<T>::dec(v));
    ASSERT_EQ(hex, Reference<T>::hex(v));
    ASSERT_EQ(oct, Reference<T>::oct(v));

    // The radix forms show the bits, so they read back into the unsigned type of the width.
    ASSERT_TRUE(num::from_str_radix<T>(Str::from_raw_parts(dec.data(), dec.size()), 10).unwrap() == v) << dec;
    ASSERT_TRUE(num::from_str_radix<U>(Str::from_raw_parts(hex.data(), hex.size()), 16).unwrap() == static_cast<U>(v));
    ASSERT_TRUE(num::from_str_radix<U>(Str::from_raw_parts(oct.data(), oct.size()), 8).unwrap() == static_cast<U>(v));
    const std::string up = show<"{:X}">(v), bin = show<"{:b}">(v);
    ASSERT_TRUE(num::from_str_radix<U>(Str::from_raw_parts(up.data(), up.size()), 16).unwrap() == static_cast<U>(v));
    ASSERT_TRUE(num::from_str_radix<U>(Str::from_raw_parts(bin.data(), bin.size()), 2).unwrap() == static_cast<U>(v));
  }
}

// The exponent form from the decimal digits: without a precision the trailing zeros go; with
// precision p the first p + 1 digits stay, rounded half up on the next one, padded with zeros.
std::string ref_exp(const std::string& dec, int precision) {
  const bool negative = dec[0] == '-';
  std::string d = dec.substr(negative ? 1 : 0);
  int exponent = static_cast<int>(d.size()) - 1;
  if (precision < 0) {
    while (d.size() > 1 && d.back() == '0') d.pop_back();
  } else {
    const size_t keep = static_cast<size_t>(precision) + 1;
    if (d.size() > keep) {
      const bool up = d[keep] >= '5';
      d.resize(keep);
      if (up) {
        size_t i = keep;
        while (i > 0 && d[i - 1] == '9') d[--i] = '0';
        if (i == 0) {
          d.insert(d.begin(), '1');
          d.pop_back();
          ++exponent;
        } else {
          ++d[i - 1];
        }
      }
    }
    d.resize(keep, '0');
  }
  std::string out = negative ? "-" : "";
  out += d[0];
  if (d.size() > 1) out += "." + d.substr(1);
  return out + "e" + std::to_string(exponent);
}

template <class T>
void check_exp(std::mt19937_64& rng, int count) {
  using U = typename num::IntInfo<T>::Unsigned;
  SCOPED_TRACE(std::string(num::IntInfo<T>::SIGNED ? "i" : "u") + std::to_string(num::IntInfo<T>::BITS));
  for (int i = 0; i < count; ++i) {
    u128 bits = (u128(rng()) << 64) | rng();
    U u = static_cast<U>(bits >> (rng() % 128));
    // Trailing zeros and runs of nines (for the carries) made likely; wrapping is fine here.
    if (rng() % 4 == 0) u = static_cast<U>(u - u % 1000);
    if (rng() % 4 == 0) u = static_cast<U>(u - u % 100000 + 99999);
    const T v = static_cast<T>(u);
    const std::string dec = show<"{}">(v);
    ASSERT_EQ(show<"{:e}">(v), ref_exp(dec, -1));
    const usize p = rng() % 42;
    ASSERT_EQ(show<"{:.*e}">(p, v), ref_exp(dec, static_cast<int>(p))) << dec << " precision " << p;
  }
}

template <class... T>
void check_all(std::mt19937_64& rng, int count) {
  (check_random<T>(rng, count), ...);
  (check_exp<T>(rng, count / 4), ...);
}

TEST(IntOracle, RandomValuesOfEveryWidth) {
  std::mt19937_64 rng(0x5eed);
  check_all<signed char, short, int, long, long long, __int128, unsigned char, unsigned short, unsigned int,
            unsigned long, unsigned long long, unsigned __int128>(rng, 4000);
}

// Around every power of ten, where the digit count changes.
TEST(IntOracle, PowersOfTen) {
  u128 p = 1;
  for (int k = 0; k <= 38; ++k, p *= 10) {
    for (u128 v : {p - 1, p, p + 1}) {
      ASSERT_EQ(show<"{}">(v), ref_dec_u128(v));
      ASSERT_EQ(show<"{}">(-static_cast<i128>(v)), v == 0 ? "0" : "-" + ref_dec_u128(v));
      if (v >> 64 == 0) {
        ASSERT_EQ(show<"{}">(static_cast<u64>(v)), ref_dec_u128(v));
        ASSERT_EQ(show<"{:e}">(static_cast<u64>(v)), ref_exp(ref_dec_u128(v), -1));
      }
      ASSERT_EQ(show<"{:e}">(v), ref_exp(ref_dec_u128(v), -1));
    }
  }
}

}  // namespace
