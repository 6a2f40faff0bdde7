// The fast generator's body, inline, for the callers that want it without a call: the
// exported entry points in grisu.cpp and the float formatting workers. (Exported functions are
// interposable, so position-independent code never inlines them.)
#pragma once

#include "vrel/core/num/flt2dec/strategy/dragon.h"
#include "vrel/core/num/flt2dec/strategy/grisu.h"
#include "vrel/core/num/flt2dec/tables.h"
#include "vrel/core/num/float_assert.h"

namespace vrel::num::flt2dec::strategy::grisu::grisu_internal {

using diy_float::Fp;

VREL_INLINE CachedPower cached_power_inline(i16 gamma) {
  // The rows are 8 decimal exponents apart, which spans about 26.6 binary ones; this picks the
  // row whose product lands in [alpha, gamma].
  const i32 offset = CACHED_POW10_FIRST_E;
  const i32 range = static_cast<i32>(sizeof(CACHED_POW10) / sizeof(CACHED_POW10[0])) - 1;
  const i32 domain = CACHED_POW10_LAST_E - CACHED_POW10_FIRST_E;
  const i32 n = (static_cast<i32>(gamma) - offset) * range;
  const i32 idx = n >= 0 ? n / domain : (n - domain + 1) / domain;  // floor division
  // (A negative index wraps to a huge one, so it fails the bounds check as well.)
  const CachedPow10& row = num_internal::at(const_cast<CachedPow10(&)[81]>(CACHED_POW10), static_cast<usize>(static_cast<isize>(idx)));
  return CachedPower{row.k, Fp{row.f, row.e}};
}
// The ten decimal digits of x, leading zeros included. Constant divisors only: two independent
// chains of multiplications instead of one hardware division per digit.
VREL_INLINE void ten_digits(u32 x, u8 (&d)[10]) noexcept {
  u32 hi = x / 100000, lo = x % 100000;
  for (int i = 4; i >= 0; --i) {
    d[i] = static_cast<u8>(hi % 10);
    hi /= 10;
    d[5 + i] = static_cast<u8>(lo % 10);
    lo /= 10;
  }
}




// The last digit of buf[..len] may be one too high: walk it down towards v while that stays
// inside the safe interval, then accept only when the result is provably the closest.
//   remainder  the distance from the digits to the scaled upper boundary (plus1)
//   threshold  the width of the scaled interval (delta1)
//   plus1v     the distance from v to plus1
//   ten_kappa  one unit of the last digit; ulp the error unit of all the above
VREL_INLINE Option<Digits> round_and_weed(SliceMut<u8> buf, usize len, i16 exp, u64 remainder, u64 threshold, u64 plus1v,
                              u64 ten_kappa, u64 ulp) {
  const u64 plus1v_down = plus1v + ulp;  // plus1 - (v - 1 ulp)
  const u64 plus1v_up = plus1v - ulp;    // plus1 - (v + 1 ulp)

  u64 w = remainder;
  {
    u8& last = num_internal::at(buf, len - 1);
    while (w < plus1v_up && threshold - w >= ten_kappa &&
           (w + ten_kappa < plus1v_up || plus1v_up - w >= w + ten_kappa - plus1v_up)) {
      last -= 1;
      w += ten_kappa;
    }
  }
  // Still able to move towards the other end of v's error: the answer is not unique.
  if (w < plus1v_down && threshold - w >= ten_kappa &&
      (w + ten_kappa < plus1v_down || plus1v_down - w >= w + ten_kappa - plus1v_down))
    return None;
  // Accept only well inside the interval, away from its error margins.
  if (2 * ulp <= w && threshold >= 4 * ulp && w <= threshold - 4 * ulp) return Digits{len, exp};
  return None;
}

// The digits are final unless the rest lies too close to a half unit to be sure.
VREL_INLINE Option<Digits> possibly_round(SliceMut<u8> buf, usize len, i16 exp, i16 limit, u64 remainder, u64 ten_kappa,
                              u64 ulp) {
  if (ulp >= ten_kappa) return None;
  if (ten_kappa - ulp <= ulp) return None;
  // Clearly below a half unit even with the error added: keep.
  if (ten_kappa - remainder > remainder && ten_kappa - 2 * remainder >= 2 * ulp) return Digits{len, exp};
  // Clearly above a half unit even with the error taken away: round up.
  if (remainder > ulp && ten_kappa - (remainder - ulp) <= remainder - ulp) {
    Option<u8> c = round_up(SliceMut<u8>(buf.data(), len));
    if (c.is_some()) {
      exp += 1;
      // The carry adds a digit only where a digit may stand.
      if (exp > limit && len < buf.len()) num_internal::at(buf, len++) = *c;
    }
    return Digits{len, exp};
  }
  return None;
}



VREL_INLINE Option<Digits> shortest_opt(const Decoded& d, SliceMut<u8> buf) {
  VREL_FLOAT_ASSERT(d.mant > 0, "d.mant > 0");
  VREL_FLOAT_ASSERT(d.minus > 0, "d.minus > 0");
  VREL_FLOAT_ASSERT(d.plus > 0, "d.plus > 0");
  VREL_FLOAT_ASSERT(d.mant + d.plus >= d.mant, "d.mant.checked_add(d.plus).is_some()");
  VREL_FLOAT_ASSERT(d.mant >= d.minus, "d.mant.checked_sub(d.minus).is_some()");
  VREL_FLOAT_ASSERT(buf.len() >= MAX_SIG_DIGITS, "buf.len() >= MAX_SIG_DIGITS");
  VREL_FLOAT_ASSERT(d.mant + d.plus < (u64(1) << 61), "d.mant + d.plus < (1 << 61)");

  // The interval ends and v, all on the upper end's exponent.
  Fp plus = Fp{d.mant + d.plus, d.exp}.normalize();
  Fp minus = Fp{d.mant - d.minus, d.exp}.normalize_to(plus.e);
  Fp v = Fp{d.mant, d.exp}.normalize_to(plus.e);

  // Scale by 10^-k so that the integer part of plus fits 32 bits.
  CachedPower cp = cached_power_inline(static_cast<i16>(GAMMA - plus.e - 64));
  plus = plus.mul(cp.fp);
  minus = minus.mul(cp.fp);
  v = v.mul(cp.fp);

  // Each product is off by at most one unit: widen the interval by that ("unsafe" interval)
  // and generate the digits of its upper end until they fall inside it.
  const unsigned e = static_cast<unsigned>(-plus.e);
  const u64 mask = (u64(1) << e) - 1;
  const u64 plus1 = plus.f + 1;
  const u64 minus1 = minus.f - 1;
  const u64 delta1 = plus1 - minus1;
  const u32 plus1int = static_cast<u32>(plus1 >> e);
  const u64 plus1frac = plus1 & mask;

  const Pow10 top = max_pow10_no_more_than(plus1int);
  const i16 exp = static_cast<i16>(top.kappa - cp.k + 1);

  // Integer digits, most significant first. After digit i the rest of the integer part is
  // plus1int - prefix * 10^(kappa - i), prefix being the digits so far: no division needed.
  u8 digits[10];
  ten_digits(plus1int, digits);
  const u8* next = digits + 9 - top.kappa;
  usize i = 0;
  u32 prefix = 0;
  for (;;) {
    const u32 q = *next++;
    const u32 ten_kappa = POW10[top.kappa - i];
    prefix = prefix * 10 + q;
    const u32 r = plus1int - prefix * ten_kappa;
    num_internal::at(buf, i++) = static_cast<u8>('0' + q);
    const u64 plus1rem = (u64(r) << e) + plus1frac;
    if (plus1rem < delta1)
      return round_and_weed(buf, i, exp, plus1rem, delta1, plus1 - v.f, u64(ten_kappa) << e, 1);
    if (i > top.kappa) break;  // the ones digit is out
  }

  // The fraction digits; the error unit grows tenfold with each.
  u64 rem = plus1frac;
  u64 threshold = delta1 & mask;
  u64 ulp = 1;
  for (;;) {
    rem *= 10;
    threshold *= 10;
    ulp *= 10;
    const u64 q = rem >> e;
    const u64 r = rem & mask;
    num_internal::at(buf, i++) = static_cast<u8>('0' + q);
    if (r < threshold) return round_and_weed(buf, i, exp, r, threshold, (plus1 - v.f) * ulp, u64(1) << e, ulp);
    rem = r;
  }
}

VREL_INLINE Option<Digits> exact_opt(const Decoded& d, SliceMut<u8> buf, i16 limit) {
  VREL_FLOAT_ASSERT(d.mant > 0, "d.mant > 0");
  VREL_FLOAT_ASSERT(d.mant < (u64(1) << 61), "d.mant < (1 << 61)");
  VREL_FLOAT_ASSERT(!buf.is_empty(), "!buf.is_empty()");

  Fp v = Fp{d.mant, d.exp}.normalize();
  CachedPower cp = cached_power_inline(static_cast<i16>(GAMMA - v.e - 64));
  v = v.mul(cp.fp);

  const unsigned e = static_cast<unsigned>(-v.e);
  const u64 mask = (u64(1) << e) - 1;
  const u32 vint = static_cast<u32>(v.f >> e);
  const u64 vfrac = v.f & mask;
  // The scaled v is off by at most one unit.
  u64 err = 1;

  const Pow10 top = max_pow10_no_more_than(vint);
  const i16 exp = static_cast<i16>(top.kappa - cp.k + 1);

  // Not even the first digit may be produced; only rounding can give one.
  if (exp <= limit)
    return possibly_round(buf, 0, exp, limit, v.f / 10, u64(top.ten_kappa) << e, err << e);

  const i32 want = static_cast<i32>(exp) - limit;
  const usize len = static_cast<usize>(want) < buf.len() ? static_cast<usize>(want) : buf.len();

  u8 digits[10];
  ten_digits(vint, digits);
  const u8* next = digits + 9 - top.kappa;
  usize i = 0;
  u32 prefix = 0;
  for (;;) {
    const u32 q = *next++;
    const u32 ten_kappa = POW10[top.kappa - i];
    prefix = prefix * 10 + q;
    num_internal::at(buf, i++) = static_cast<u8>('0' + q);
    if (i == len) {
      const u32 r = vint - prefix * ten_kappa;
      const u64 vrem = (u64(r) << e) + vfrac;
      return possibly_round(buf, len, exp, limit, vrem, u64(ten_kappa) << e, err << e);
    }
    if (i > top.kappa) break;
  }

  // Fraction digits while the accumulated error stays below half a unit of the last digit.
  u64 rem = vfrac;
  const u64 maxerr = u64(1) << (e - 1);
  while (err < maxerr) {
    rem *= 10;
    err *= 10;
    const u64 q = rem >> e;
    const u64 r = rem & mask;
    num_internal::at(buf, i++) = static_cast<u8>('0' + q);
    if (i == len) return possibly_round(buf, len, exp, limit, r, u64(1) << e, err);
    rem = r;
  }
  return None;
}

// Shortest and exact mode with the exact fallback.
VREL_INLINE Digits shortest(const Decoded& d, SliceMut<u8> buf) {
  Option<Digits> r = shortest_opt(d, buf);
  if (VREL_LIKELY(r.is_some())) return *r;
  return dragon::format_shortest(d, buf);
}
VREL_INLINE Digits exact(const Decoded& d, SliceMut<u8> buf, i16 limit) {
  Option<Digits> r = exact_opt(d, buf, limit);
  if (VREL_LIKELY(r.is_some())) return *r;
  return dragon::format_exact(d, buf, limit);
}

}  // namespace vrel::num::flt2dec::strategy::grisu::grisu_internal
