// Reference shortest digit generation for identity checks of the library's fast paths:
//   - `exact_shortest`: the exact big-integer method, written plainly (its own small big
//     integer, one subtraction per unit of a digit) so that it shares no code with the library;
//     the digits are a function of the value alone: the fewest digits inside the rounding
//     interval (its ends included when `inclusive`), the nearer of the two candidates, an exact
//     half rounding up.
//   - `fast_shortest_as_first_written`: the 64-bit generator with its products formed from
//     32-bit halves, kept as it stood before its speedups; it may decline.
//   - `reference_shortest`: the second where it answers, else the first.
// Digits are ASCII into `buf` (at least 17 bytes); the result means 0.d1d2..dn * 10^exp.
// `exp_form` and `dec_form` spell the texts the formatting interfaces make of such digits.
#pragma once

#include "vrel/core/num/flt2dec/decoder.h"
#include "vrel/core/num/flt2dec/flt2dec.h"
#include "vrel/core/num/flt2dec/tables.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace shortest_reference {

using vrel::num::flt2dec::Decoded;
using vrel::num::flt2dec::Digits;

// Unsigned integer of up to 48 limbs of 32 bits, least significant first.
struct Plain {
  static constexpr int CAP = 48;
  uint32_t l[CAP] = {};
  int n = 0;  // limbs in use; l[n..] are zero

  static Plain of(uint64_t v) {
    Plain p;
    p.l[0] = static_cast<uint32_t>(v);
    p.l[1] = static_cast<uint32_t>(v >> 32);
    p.n = 2;
    p.trim();
    return p;
  }
  void trim() {
    while (n > 0 && l[n - 1] == 0) --n;
  }
  void mul_small(uint32_t m) {
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      const uint64_t t = uint64_t(l[i]) * m + carry;
      l[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) grow(static_cast<uint32_t>(carry));
  }
  void grow(uint32_t top) {
    if (n >= CAP) std::abort();
    l[n++] = top;
  }
  void mul_pow2(int bits) {
    for (; bits >= 16; bits -= 16) mul_small(1u << 16);
    if (bits > 0) mul_small(1u << bits);
  }
  void mul_pow10(int k) {
    for (; k >= 9; k -= 9) mul_small(1000000000u);
    for (; k > 0; --k) mul_small(10);
  }
  void add(const Plain& o) {
    uint64_t carry = 0;
    const int m = n > o.n ? n : o.n;
    for (int i = 0; i < m; ++i) {
      const uint64_t t = uint64_t(l[i]) + o.l[i] + carry;
      l[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    n = m;
    if (carry) grow(1);
  }
  // Requires o <= *this.
  void sub(const Plain& o) {
    int64_t borrow = 0;
    for (int i = 0; i < n; ++i) {
      const int64_t t = int64_t(l[i]) - (i < o.n ? int64_t(o.l[i]) : 0) - borrow;
      l[i] = static_cast<uint32_t>(t);
      borrow = t < 0;
    }
    if (borrow) std::abort();
    trim();
  }
  int cmp(const Plain& o) const {
    if (n != o.n) return n < o.n ? -1 : 1;
    for (int i = n; i-- > 0;)
      if (l[i] != o.l[i]) return l[i] < o.l[i] ? -1 : 1;
    return 0;
  }
};

inline Digits exact_shortest(const Decoded& d, uint8_t* buf) {
  // "a is below b": a <= b when the interval ends read back as v, a < b otherwise.
  auto below = [&](const Plain& a, const Plain& b) { return d.inclusive ? a.cmp(b) <= 0 : a.cmp(b) < 0; };
  const int nbits = 64 - std::countl_zero(d.mant + d.plus - 1);
  int k = static_cast<int>((int64_t(nbits + d.exp) * 1292913986) >> 32);
  Plain mant = Plain::of(d.mant), minus = Plain::of(d.minus), plus = Plain::of(d.plus), scale = Plain::of(1);
  auto all3 = [&](auto f) {
    f(mant);
    f(minus);
    f(plus);
  };
  if (d.exp < 0)
    scale.mul_pow2(-d.exp);
  else
    all3([&](Plain& x) { x.mul_pow2(d.exp); });
  if (k >= 0)
    scale.mul_pow10(k);
  else
    all3([&](Plain& x) { x.mul_pow10(-k); });
  auto up_fits = [&] {
    Plain hi = mant;
    hi.add(plus);
    return below(scale, hi);
  };
  if (up_fits())
    k += 1;
  else
    all3([](Plain& x) { x.mul_small(10); });
  size_t i = 0;
  bool down = false, up = false;
  for (;;) {
    uint8_t digit = 0;
    while (mant.cmp(scale) >= 0) {
      mant.sub(scale);
      ++digit;
    }
    if (digit > 9 || i >= 17) std::abort();
    buf[i++] = static_cast<uint8_t>('0' + digit);
    down = below(mant, minus);
    up = up_fits();
    if (down || up) break;
    all3([](Plain& x) { x.mul_small(10); });
  }
  bool round = up;
  if (up && down) {
    Plain twice = mant;
    twice.add(mant);
    round = twice.cmp(scale) >= 0;
  }
  if (round) {
    size_t j = i;
    while (j > 0 && buf[j - 1] == '9') buf[--j] = '0';
    if (j > 0) {
      buf[j - 1] += 1;
    } else {
      buf[0] = '1';
      buf[i++] = '0';
      k += 1;
    }
  }
  return Digits{i, static_cast<int16_t>(k)};
}

namespace first_written {

struct Fp {
  uint64_t f;
  int e;
};
inline Fp mul(Fp x, Fp y) {
  const uint64_t mask = 0xFFFFFFFFull;
  const uint64_t a = x.f >> 32, b = x.f & mask, c = y.f >> 32, dd = y.f & mask;
  const uint64_t ac = a * c, bc = b * c, ad = a * dd, bd = b * dd;
  const uint64_t t = (bd >> 32) + (ad & mask) + (bc & mask) + (1ull << 31);
  return Fp{ac + (ad >> 32) + (bc >> 32) + (t >> 32), x.e + y.e + 64};
}
inline Fp normalize(Fp x) {
  const int s = std::countl_zero(x.f);
  return Fp{x.f << s, x.e - s};
}

inline std::optional<Digits> weed(uint8_t* buf, size_t len, int16_t exp, uint64_t remainder, uint64_t threshold,
                                  uint64_t plus1v, uint64_t ten_kappa, uint64_t ulp) {
  const uint64_t plus1v_down = plus1v + ulp, plus1v_up = plus1v - ulp;
  uint64_t w = remainder;
  while (w < plus1v_up && threshold - w >= ten_kappa &&
         (w + ten_kappa < plus1v_up || plus1v_up - w >= w + ten_kappa - plus1v_up)) {
    buf[len - 1] -= 1;
    w += ten_kappa;
  }
  if (w < plus1v_down && threshold - w >= ten_kappa &&
      (w + ten_kappa < plus1v_down || plus1v_down - w >= w + ten_kappa - plus1v_down))
    return std::nullopt;
  if (2 * ulp <= w && threshold >= 4 * ulp && w <= threshold - 4 * ulp) return Digits{len, exp};
  return std::nullopt;
}

}  // namespace first_written

inline std::optional<Digits> fast_shortest_as_first_written(const Decoded& d, uint8_t* buf) {
  using namespace first_written;
  using vrel::num::flt2dec::CACHED_POW10;
  Fp plus = normalize(Fp{d.mant + d.plus, d.exp});
  Fp minus = Fp{(d.mant - d.minus) << (d.exp - plus.e), plus.e};
  Fp v = Fp{d.mant << (d.exp - plus.e), plus.e};
  const int gamma = -32 - plus.e - 64;
  const int n = (gamma + 1087) * 80;
  const int idx = n >= 0 ? n / 2126 : (n - 2125) / 2126;
  if (idx < 0 || idx > 80) std::abort();
  const Fp cached{CACHED_POW10[idx].f, CACHED_POW10[idx].e};
  const int ck = CACHED_POW10[idx].k;
  plus = mul(plus, cached);
  minus = mul(minus, cached);
  v = mul(v, cached);
  const unsigned e = static_cast<unsigned>(-plus.e);
  const uint64_t plus1 = plus.f + 1, minus1 = minus.f - 1, delta1 = plus1 - minus1;
  const uint32_t plus1int = static_cast<uint32_t>(plus1 >> e);
  uint64_t plus1frac = plus1 & ((uint64_t(1) << e) - 1);
  uint32_t kappa = 0, ten_kappa = 1;
  while (kappa < 9 && uint64_t(ten_kappa) * 10 <= plus1int) {
    ++kappa;
    ten_kappa *= 10;
  }
  const int16_t exp = static_cast<int16_t>(int(kappa) - ck + 1);
  uint32_t rem = plus1int;
  size_t i = 0;
  for (;;) {
    const uint32_t q = rem / ten_kappa, r = rem % ten_kappa;
    buf[i++] = static_cast<uint8_t>('0' + q);
    const uint64_t plus1rem = (uint64_t(r) << e) + plus1frac;
    if (plus1rem < delta1) return weed(buf, i, exp, plus1rem, delta1, plus1 - v.f, uint64_t(ten_kappa) << e, 1);
    if (i > kappa) break;
    ten_kappa /= 10;
    rem = r;
  }
  uint64_t remainder = plus1frac, threshold = delta1 & ((uint64_t(1) << e) - 1), ulp = 1;
  for (;;) {
    remainder *= 10;
    threshold *= 10;
    ulp *= 10;
    buf[i++] = static_cast<uint8_t>('0' + (remainder >> e));
    remainder &= (uint64_t(1) << e) - 1;
    if (remainder < threshold)
      return weed(buf, i, exp, remainder, threshold, (plus1 - v.f) * ulp, uint64_t(1) << e, ulp);
    if (i >= 17) std::abort();
  }
}

inline Digits reference_shortest(const Decoded& d, uint8_t* buf) {
  if (std::optional<Digits> r = fast_shortest_as_first_written(d, buf)) return *r;
  return exact_shortest(d, buf);
}

// The texts of digits d1d2..dn meaning 0.d1d2..dn * 10^k: `{:e}` (or `{:E}`),
inline std::string exp_form(const std::string& digits, int k, bool negative, bool upper) {
  std::string s = negative ? "-" : "";
  s += digits[0];
  if (digits.size() > 1) s += "." + digits.substr(1);
  s += upper ? "E" : "e";
  return s + std::to_string(k - 1);
}

// and `{}` with at least `frac` fraction digits (0; 1 for `{:?}`).
inline std::string dec_form(const std::string& digits, int k, bool negative, size_t frac) {
  std::string s = negative ? "-" : "";
  const int n = static_cast<int>(digits.size());
  std::string fraction;
  if (k <= 0) {
    s += "0";
    fraction = std::string(static_cast<size_t>(-k), '0') + digits;
  } else if (k < n) {
    s += digits.substr(0, static_cast<size_t>(k));
    fraction = digits.substr(static_cast<size_t>(k));
  } else {
    s += digits + std::string(static_cast<size_t>(k - n), '0');
  }
  if (fraction.size() < frac) fraction += std::string(frac - fraction.size(), '0');
  return fraction.empty() ? s : s + "." + fraction;
}

}  // namespace shortest_reference
