#include "vrel/core/num/flt2dec/strategy/dragon.h"

#include "vrel/core/num/flt2dec/estimator.h"
#include "vrel/core/num/flt2dec/tables.h"
#include "vrel/core/num/float_assert.h"

namespace vrel::num::flt2dec::strategy::dragon {

using bignum::Big32x40;
using std::strong_ordering;

Big32x40& mul_pow10(Big32x40& x, usize n) {
  VREL_DEBUG_ASSERT(n < 512);
  if (n & 7) x.mul_small(POW10[n & 7]);
  if (n & 8) x.mul_small(POW10[8]);
  if (n & 16) x.mul_digits(Slice<u32>(POW10TO16));
  if (n & 32) x.mul_digits(Slice<u32>(POW10TO32));
  if (n & 64) x.mul_digits(Slice<u32>(POW10TO64));
  if (n & 128) x.mul_digits(Slice<u32>(POW10TO128));
  if (n & 256) x.mul_digits(Slice<u32>(POW10TO256));
  return x;
}

namespace {

// x / 10^n for the fix-up of exact mode: 10^9 at a time, then 2 * 10^rest, so that the result
// is scale / (2 * 10^n).
Big32x40& div_2pow10(Big32x40& x, usize n) {
  while (n > 9) {
    x.div_rem_small(POW10[9]);
    n -= 9;
  }
  x.div_rem_small(TWOPOW10[n]);
  return x;
}

// The digits of mant / scale one at a time, for mant below 10 * scale, each subtracted away.
// The digit is the number of multiples j * scale (j = 1..9) not above mant. The 64 bits of
// each multiple from scale's top 60 bits down decide every comparison with the same bits of
// mant except a tie of those bits (j * scale is within one unit of them, mant at or above
// them); only a tie compares the full numbers.
class DigitSource {
 public:
  explicit DigitSource(const Big32x40& scale) {
    multiple_[1] = scale;
    for (usize j = 2; j < 10; ++j) {
      multiple_[j] = multiple_[j - 1];
      multiple_[j].add(scale);
    }
    const usize bits = scale.bit_length();
    shift_ = bits > 60 ? bits - 60 : 0;
    top_[0] = 0;
    for (usize j = 1; j < 10; ++j) top_[j] = window(multiple_[j]);  // 9 * 2^60 fits
  }

  u8 next(Big32x40& mant) const {
    const u64 m = window(mant);
    // The tops rise by at least 2^59 from one multiple to the next (by scale itself when
    // nothing is shifted off), so at most the next one ties.
    u32 q = 0;
    for (usize j = 1; j < 10; ++j) q += top_[j] < m ? 1 : 0;
    if (q < 9 && top_[q + 1] == m && mant >= multiple_[q + 1]) ++q;
    if (q > 0) mant.sub(multiple_[q]);
    VREL_DEBUG_ASSERT(mant < multiple_[1]);
    return static_cast<u8>(q);
  }

 private:
  // (x >> shift_) mod 2^64.
  u64 window(const Big32x40& x) const noexcept {
    const usize limb = shift_ / 32;
    const u32* b = x.base();
    const u128 w = u128(b[limb]) | (limb + 1 < Big32x40::LIMBS ? u128(b[limb + 1]) << 32 : 0) |
                   (limb + 2 < Big32x40::LIMBS ? u128(b[limb + 2]) << 64 : 0);
    return static_cast<u64>(w >> (shift_ % 32));
  }

  Big32x40 multiple_[10];
  u64 top_[10];
  usize shift_;
};

// The sign of a - (b + c), without forming the sum in a full-size copy. The top two limbs
// nearly always decide: below them the sum can carry at most one unit into them.
int cmp_sum(const Big32x40& a, const Big32x40& b, const Big32x40& c) {
  const usize n = b.size() > c.size() ? b.size() : c.size();
  const usize top = a.size() > n + 1 ? a.size() : n + 1;  // limbs that may be non-zero
  if (top >= 2 && top <= Big32x40::LIMBS) {
    auto high = [top](const Big32x40& x) {
      return (u64(x.base()[top - 1]) << 32) | x.base()[top - 2];
    };
    const u128 ah = high(a), sh = u128(high(b)) + high(c);
    if (ah >= sh + 2) return 1;
    if (ah < sh) return -1;
  }
  u32 sum[Big32x40::LIMBS + 1];
  bool carry = false;
  for (usize i = 0; i < n; ++i) bignum::FullOps::full_add(b.base()[i], c.base()[i], carry, carry, sum[i]);
  sum[n] = carry;
  // Limbs of a above the sum's top limb decide first.
  for (usize i = a.size(); i > n + 1; --i)
    if (a.base()[i - 1] != 0) return 1;
  for (usize i = n + 1; i-- > 0;) {
    const u32 x = i < a.size() ? a.base()[i] : 0;
    if (x != sum[i]) return x < sum[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace

Digits format_shortest(const Decoded& d, SliceMut<u8> buf) {
  VREL_FLOAT_ASSERT(d.mant > 0, "d.mant > 0");
  VREL_FLOAT_ASSERT(d.minus > 0, "d.minus > 0");
  VREL_FLOAT_ASSERT(d.plus > 0, "d.plus > 0");
  VREL_FLOAT_ASSERT(d.mant + d.plus >= d.mant, "d.mant.checked_add(d.plus).is_some()");
  VREL_FLOAT_ASSERT(d.mant >= d.minus, "d.mant.checked_sub(d.minus).is_some()");
  VREL_FLOAT_ASSERT(buf.len() >= MAX_SIG_DIGITS, "buf.len() >= MAX_SIG_DIGITS");

  // "a is below b": a <= b when the interval ends read back as v, a < b otherwise.
  const bool inclusive = d.inclusive;
  auto below = [inclusive](int sign) { return inclusive ? sign <= 0 : sign < 0; };

  i32 k = estimator::estimate_scaling_factor(d.mant + d.plus, d.exp);

  // v = mant / scale, with the interval half-widths minus / scale and plus / scale. Both
  // half-widths are nearly always the same number, which is then scaled only once.
  const bool symmetric = d.minus == d.plus;
  Big32x40 mant = Big32x40::from_u64(d.mant);
  Big32x40 minus = Big32x40::from_u64(d.minus);
  Big32x40 plus_own = Big32x40::from_u64(d.plus);
  Big32x40& plus = symmetric ? minus : plus_own;
  auto scale_all = [&](auto step) {
    step(mant);
    step(minus);
    if (!symmetric) step(plus_own);
  };
  Big32x40 scale = Big32x40::from_small(1);
  if (d.exp < 0) {
    scale.mul_pow2(static_cast<usize>(-d.exp));
  } else {
    scale_all([&](Big32x40& x) { x.mul_pow2(static_cast<usize>(d.exp)); });
  }
  if (k >= 0) {
    mul_pow10(scale, static_cast<usize>(k));
  } else {
    scale_all([&](Big32x40& x) { mul_pow10(x, static_cast<usize>(-k)); });
  }

  // The estimate may be one too low: then the first digit would be zero.
  if (below(cmp_sum(scale, mant, plus))) {
    k += 1;
  } else {
    scale_all([](Big32x40& x) { x.mul_small(10); });
  }

  const DigitSource source(scale);
  bool down, up;
  usize i = 0;
  for (;;) {
    const u8 digit = source.next(mant);
    num_internal::at(buf, i++) = static_cast<u8>('0' + digit);
    // Stop as soon as the digits so far (or one more in the last place) lie in the interval.
    const strong_ordering low = mant.cmp(minus);
    down = inclusive ? low <= 0 : low < 0;
    up = below(cmp_sum(scale, mant, plus));
    if (down || up) break;
    scale_all([](Big32x40& x) { x.mul_small(10); });
  }

  // Both candidates fit: take the nearer; exactly halfway rounds up.
  bool round = up;
  if (up && down) {
    mant.mul_pow2(1);
    round = mant >= scale;
  }
  if (round) {
    Option<u8> c = round_up(SliceMut<u8>(buf.data(), i));
    if (c.is_some()) {
      num_internal::at(buf, i++) = *c;
      k += 1;
    }
  }
  return Digits{i, static_cast<i16>(k)};
}

Digits format_exact(const Decoded& d, SliceMut<u8> buf, i16 limit) {
  VREL_FLOAT_ASSERT(d.mant > 0, "d.mant > 0");
  VREL_FLOAT_ASSERT(d.minus > 0, "d.minus > 0");
  VREL_FLOAT_ASSERT(d.plus > 0, "d.plus > 0");
  VREL_FLOAT_ASSERT(d.mant + d.plus >= d.mant, "d.mant.checked_add(d.plus).is_some()");
  VREL_FLOAT_ASSERT(d.mant >= d.minus, "d.mant.checked_sub(d.minus).is_some()");

  i32 k = estimator::estimate_scaling_factor(d.mant, d.exp);

  Big32x40 mant = Big32x40::from_u64(d.mant);
  Big32x40 scale = Big32x40::from_small(1);
  if (d.exp < 0)
    scale.mul_pow2(static_cast<usize>(-d.exp));
  else
    mant.mul_pow2(static_cast<usize>(d.exp));
  if (k >= 0)
    mul_pow10(scale, static_cast<usize>(k));
  else
    mul_pow10(mant, static_cast<usize>(-k));

  // Fix the estimate up as if the value were already rounded to the buffer's length: v rounded
  // up by half a unit of its last possible digit may reach the next power of ten.
  {
    Big32x40 half_ulp = scale.clone();
    div_2pow10(half_ulp, buf.len());
    half_ulp.add(mant);
    if (half_ulp >= scale)
      k += 1;
    else
      mant.mul_small(10);
  }

  usize len = k < limit ? 0 : static_cast<usize>(k - limit);
  if (len > buf.len()) len = buf.len();

  if (len > 0) {
    const DigitSource source(scale);
    for (usize i = 0; i < len; ++i) {
      if (mant.is_zero()) {
        // Exact: the rest are zeros and there is nothing to round.
        for (usize j = i; j < len; ++j) num_internal::at(buf, j) = '0';
        return Digits{len, static_cast<i16>(k)};
      }
      const u8 digit = source.next(mant);
      num_internal::at(buf, i) = static_cast<u8>('0' + digit);
      mant.mul_small(10);
    }
  }

  // Round to nearest on the rest (mant / scale is ten times it); ties go to the even digit,
  // and a tie with no digit at all rounds up.
  scale.mul_small(5);
  const strong_ordering order = mant.cmp(scale);
  if (order == strong_ordering::greater ||
      (order == strong_ordering::equal && (len == 0 || (num_internal::at(buf, len - 1) & 1) == 1))) {
    Option<u8> c = round_up(SliceMut<u8>(buf.data(), len));
    if (c.is_some()) {
      k += 1;
      if (k > limit && len < buf.len()) num_internal::at(buf, len++) = *c;
    }
  }
  return Digits{len, static_cast<i16>(k)};
}

}  // namespace vrel::num::flt2dec::strategy::dragon
