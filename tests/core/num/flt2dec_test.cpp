// Float-to-decimal internals: the big integer, Fp, decoding, layout, tables and the two digit
// generators against each other.
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/core/num/bignum.h"
#include "vrel/core/num/diy_float.h"
#include "vrel/core/num/flt2dec/decoder.h"
#include "vrel/core/num/flt2dec/estimator.h"
#include "vrel/core/num/flt2dec/flt2dec.h"
#include "vrel/core/num/flt2dec/strategy/dragon.h"
#include "vrel/core/num/flt2dec/strategy/grisu.h"
#include "vrel/core/num/flt2dec/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace vrel;
using namespace vrel::num;
using namespace vrel::num::flt2dec;
using bignum::Big32x40;
using diy_float::Fp;
using vrel_test::show;
namespace grisu = strategy::grisu;
namespace dragon = strategy::dragon;

namespace {

// ---- Big32x40 ---------------------------------------------------------------------------

Big32x40 big(u128 v) {
  // The high half goes in first, moves up two limbs (64 bits), and then the low half is added.
  // Since from_u64 takes 64 bits at a time, this is how the tests get a 128-bit reference value
  // into a Big32x40.
  Big32x40 b = Big32x40::from_u64(static_cast<u64>(v >> 64));
  b.mul_pow2(64);
  b.add(Big32x40::from_u64(static_cast<u64>(v)));
  return b;
}

TEST(Bignum, AgreesWithWideIntegers) {
  std::mt19937_64 rng(1);
  for (int i = 0; i < 2000; ++i) {
    const u64 a = rng() >> (rng() % 64), b = rng() >> (rng() % 64);
    const u32 s = static_cast<u32>(rng() >> (rng() % 32));
    const u128 wa = a, wb = b;
    EXPECT_EQ(big(wa).add(big(wb)), big(wa + wb));
    EXPECT_EQ(big(wa).add_small(s), big(wa + s));
    EXPECT_EQ(big(wa).mul_small(s), big(wa * s));
    EXPECT_EQ(Big32x40::from_u64(a).mul_digits(Big32x40::from_u64(b).digits()), big(wa * wb));
    // Shifts stay below 64 and powers of five below 5^28, so each product fits the u128 reference:
    // wa is under 2^64 and 5^27 is about 7.45e18, under 2^63. A larger range would wrap the
    // reference itself.
    const unsigned sh = static_cast<unsigned>(rng() % 64);
    EXPECT_EQ(big(wa).mul_pow2(sh), big(wa << sh));
    const unsigned p5 = static_cast<unsigned>(rng() % 28);
    u128 f = 1;
    for (unsigned j = 0; j < p5; ++j) f *= 5;
    EXPECT_EQ(big(wa).mul_pow5(p5), big(wa * f));
    // Subtracting a larger number panics rather than wrapping, so only ordered pairs are tried
    // here.
    if (a >= b) {
      EXPECT_EQ(big(wa).sub(big(wb)), big(wa - wb));
    }
    EXPECT_EQ(big(wa).cmp(big(wb)), wa <=> wb);
    if (s != 0) {
      // q starts as the dividend and is divided in place: the call returns the remainder and
      // leaves the quotient in q, so the next check reads the same object.
      Big32x40 q = big(wa * wb);
      EXPECT_EQ(q.div_rem_small(s), static_cast<u32>((wa * wb) % s));
      EXPECT_EQ(q, big((wa * wb) / s));
    }
    // Here the dividend is left apart and the quotient and remainder go to two outputs. Squaring
    // wa gives dividends of up to 128 bits against a divisor of at most 64.
    if (b != 0) {
      Big32x40 q, r;
      big(wa * wa).div_rem(big(wb), q, r);
      EXPECT_EQ(q, big((wa * wa) / wb));
      EXPECT_EQ(r, big((wa * wa) % wb));
    }
    // __builtin_clzll is undefined for zero, so zero is answered apart. For a = 5, 61 leading
    // zeros give a length of 3.
    EXPECT_EQ(big(wa).bit_length(), a == 0 ? 0u : 64u - static_cast<unsigned>(__builtin_clzll(a)));
  }
}

// Long numbers of every size, odd and even, against one-limb-at-a-time arithmetic: the limbs
// and the size each operation leaves (sub keeps an overstated size; a carry adds one limb).
struct Limbs {
  // One limb more than Big32x40 holds. The operands have at most 38 limbs and an operation adds at
  // most one, so the references stay well inside.
  u32 l[41] = {};
  usize size = 0;
};
// Copies all 40 limbs, not just those in use, so the reference loops can read past the shorter
// operand and `same` can look above the size.
Limbs limbs_of(const Big32x40& b) {
  Limbs x;
  for (usize i = 0; i < 40; ++i) x.l[i] = b.base()[i];
  x.size = b.size();
  return x;
}
// Limbs above the size are compared too, which catches stale data left there. The size is checked
// on its own because two objects can hold the same limbs and differ only in how many they count as
// used.
bool same(const Big32x40& b, const Limbs& x) {
  for (usize i = 0; i < 40; ++i)
    if (b.base()[i] != x.l[i]) return false;
  return b.size() == x.size;
}

TEST(Bignum, LongNumbersLimbByLimb) {
  std::mt19937_64 rng(11);
  auto random_big = [&](usize limbs) {
    Big32x40 b = Big32x40::from_u64(0);
    // Each round shifts the number up one limb and fills the lowest, so the first draw ends at the
    // top. Setting bit 0 keeps every limb non-zero; without it a zero top limb could make the size
    // differ from the requested count.
    for (usize i = 0; i < limbs; ++i) b.mul_pow2(32).add(Big32x40::from_small(static_cast<u32>(rng() | 1)));
    return b;
  };
  for (int i = 0; i < 3000; ++i) {
    // From 0 to 38 limbs, which includes zero itself and leaves room for a carry limb below the
    // limit of 40.
    const usize na = rng() % 39, nb = rng() % 39;
    const Big32x40 a = random_big(na), b = random_big(nb);
    const u32 m = static_cast<u32>(rng() >> (rng() % 32));
    Limbs x = limbs_of(a), y = limbs_of(b);
    // add
    Limbs sum = x;
    sum.size = std::max(x.size, y.size);
    u64 carry = 0;
    for (usize j = 0; j < sum.size; ++j) {
      // The sum is formed in 64 bits: two full limbs and a carry reach 0x1FFFFFFFF, so the low 32
      // bits are the limb and the carry is at most 1.
      carry += u64(x.l[j]) + y.l[j];
      sum.l[j] = static_cast<u32>(carry);
      carry >>= 32;
    }
    if (carry) sum.l[sum.size++] = 1;
    ASSERT_TRUE(same(a.clone().add(b), sum)) << na << " " << nb;
    // mul_small
    Limbs prod = x;
    carry = 0;
    for (usize j = 0; j < x.size; ++j) {
      carry += u64(x.l[j]) * m;
      prod.l[j] = static_cast<u32>(carry);
      carry >>= 32;
    }
    // Unlike in addition, the last carry can be almost any 32-bit value, so it is stored as it is.
    // A full limb times a full multiplier plus the carry still fits in 64 bits.
    if (carry) prod.l[prod.size++] = static_cast<u32>(carry);
    ASSERT_TRUE(same(a.clone().mul_small(m), prod)) << na << " " << m;
    // sub, then the same on the result whose size now overstates it
    if (a >= b) {
      Limbs diff = x;
      // The size is not trimmed after a subtraction, even when the top limbs cancel to zero, and
      // the reference keeps it the same way.
      diff.size = std::max(x.size, y.size);
      i64 borrow = 0;
      for (usize j = 0; j < diff.size; ++j) {
        // Signed arithmetic makes the borrow visible: 0 - 1 - 0 gives -1, which is stored as
        // 0xFFFFFFFF with a borrow of 1. The lowest possible value, -2^32, is stored as 0 and also
        // borrows.
        const i64 t = i64(x.l[j]) - i64(y.l[j]) - borrow;
        diff.l[j] = static_cast<u32>(t);
        borrow = t < 0;
      }
      Big32x40 d = a.clone().sub(b);
      ASSERT_TRUE(same(d, diff)) << na << " " << nb;
      Limbs d10 = diff;
      carry = 0;
      // The loop runs over the untrimmed size, so a carry may land in a zero top limb without
      // growing the number. Limbs {0xFFFFFFFF, 0} times 10 give {0xFFFFFFF6, 9}, still two limbs.
      for (usize j = 0; j < diff.size; ++j) {
        carry += u64(diff.l[j]) * 10;
        d10.l[j] = static_cast<u32>(carry);
        carry >>= 32;
      }
      if (carry) d10.l[d10.size++] = static_cast<u32>(carry);
      // mul_small changes d in place, so this has to come after the check of d against diff.
      ASSERT_TRUE(same(d.mul_small(10), d10));
    } else {
      VREL_EXPECT_PANIC(a.clone().sub(b), "assertion failed: noborrow");
    }
  }
  // A carry out of the 40th limb has no room, with an odd count of limbs in use and an even one.
  const Big32x40 full = Big32x40::from_small(1).mul_pow2(1279);
  // 2^1279 is the top bit of limb 39 (39 * 32 + 31), so doubling it carries into limb 40, which
  // does not exist.
  VREL_EXPECT_PANIC(full.clone().mul_small(2), "index out of bounds: the len is 40 but the index is 40");
  // Limb 38 is full and the 38 below it are zero. Times 0x10000 it leaves 0xFFFF0000 and carries
  // 0xFFFF; added to itself it carries 1. Either way limb 39 comes into use, the last one there
  // is.
  Big32x40 odd = Big32x40::from_small(0xFFFFFFFF).mul_pow2(38 * 32);
  EXPECT_EQ(odd.size(), 39u);
  EXPECT_EQ(odd.clone().mul_small(0x10000).size(), 40u);
  EXPECT_EQ(odd.clone().add(odd).size(), 40u);
}

TEST(Bignum, ShapeAndDebug) {
  // The top limb prints without padding and each lower one as eight hex digits after an
  // underscore, so 2^32 + 5 shows as 1 and 00000005.
  EXPECT_EQ(show<"{:?}">(Big32x40::from_u64((u64(1) << 32) + 5)), "0x1_00000005");
  EXPECT_EQ(show<"{:?}">(Big32x40::from_u64(0)), "0x0");
  EXPECT_EQ(show<"{:?}">(Big32x40::from_small(0xabc)), "0xabc");
  EXPECT_EQ(Big32x40::from_u64(0).size(), 0u);
  EXPECT_EQ(Big32x40::from_u64(u64(1) << 40).size(), 2u);
  EXPECT_TRUE(Big32x40::from_u64(0).is_zero());
  EXPECT_TRUE(Big32x40::from_u64(0).add_small(0).is_zero());
  Big32x40 x = Big32x40::from_u64(0xFFFFFFFF).add_small(1);  // carry grows the size
  EXPECT_EQ(x.size(), 2u);
  EXPECT_EQ(x, Big32x40::from_u64(u64(1) << 32));
  // sub keeps the size: the limb may be zero now.
  x.sub(Big32x40::from_small(1));
  EXPECT_EQ(x.size(), 2u);
  // The zero limb kept by sub shows up as the leading 0, so the debug form reveals the stored size
  // and not just the value.
  EXPECT_EQ(show<"{:?}">(x), "0x0_ffffffff");
  EXPECT_TRUE(x.get_bit(31));
  EXPECT_FALSE(x.get_bit(32));
  // 1280 bits are the limit.
  Big32x40 top = Big32x40::from_small(1).mul_pow2(1279);
  EXPECT_EQ(top.bit_length(), 1280u);
  VREL_EXPECT_PANIC(top.clone().mul_pow2(1), "index out of bounds: the len is 40 but the index is 40");
  VREL_EXPECT_PANIC(top.clone().add(top), "index out of bounds: the len is 40 but the index is 40");
  // A shift by 1280 moves 40 whole limbs and is refused up front. The shift by one above moves no
  // whole limb, passes that check and fails only when the carried bit needs a place.
  VREL_EXPECT_PANIC(Big32x40::from_small(1).mul_pow2(1280), "assertion failed: digits < 40");
  VREL_EXPECT_PANIC(Big32x40::from_small(1).sub(Big32x40::from_small(2)), "assertion failed: noborrow");
  VREL_EXPECT_PANIC(Big32x40::from_small(1).div_rem_small(0), "assertion failed: other > 0");
  Big32x40 q, r;
  VREL_EXPECT_PANIC(Big32x40::from_small(1).div_rem(Big32x40::from_u64(0), q, r), "assertion failed: !d.is_zero()");
}

// ---- Fp ---------------------------------------------------------------------------------

TEST(Fp, MulNormalize) {
  // (2^63 + 2^31)^2 / 2^64 = 2^62 + 2^31 + 1/4: the quarter is dropped.
  const Fp a{(u64(1) << 63) + (u64(1) << 31), 0};
  EXPECT_EQ(a.mul(a), (Fp{(u64(1) << 62) + (u64(1) << 31), 64}));
  // 3 * 2^63 is one and a half times 2^64, so the kept high half is exactly halfway and goes up to
  // 2. The exponent is 0 - 62 + 64 = 2.
  EXPECT_EQ((Fp{3, 0}.mul(Fp{u64(1) << 63, -62})), (Fp{2, 2}));  // 3/2 rounds half up
  const Fp b{(u64(1) << 63) + (u64(1) << 32) + 1, 0};               // a carry from the low halves
  // The product is b * 2^64 - b, so its high part is b less slightly more than one half. Rounding
  // therefore gives b - 1, which is 2^63 + 2^32.
  EXPECT_EQ(b.mul(Fp{~u64(0), 0}), (Fp{(u64(1) << 63) + (u64(1) << 32), 64}));
  // The rounded high half equals the sum of the four 32-bit-halves products with 2^31 added
  // below the cut, for significands of every size.
  std::mt19937_64 rng(5);
  for (int i = 0; i < 100000; ++i) {
    const u64 x = rng() >> (rng() % 64), y = rng() >> (i % 64);
    const u64 a = x >> 32, b = x & 0xFFFFFFFF, c = y >> 32, d = y & 0xFFFFFFFF;
    // The low 32 bits of b * d are dropped before the rounding constant is added. That cannot
    // change the result, because in the full product every other term is a multiple of 2^32.
    const u64 t = (b * d >> 32) + (a * d & 0xFFFFFFFF) + (b * c & 0xFFFFFFFF) + (u64(1) << 31);
    ASSERT_EQ((Fp{x, -3}.mul(Fp{y, 1})), (Fp{a * c + (a * d >> 32) + (b * c >> 32) + (t >> 32), 62})) << x << " " << y;
  }
  EXPECT_EQ((Fp{1, 0}.normalize()), (Fp{u64(1) << 63, -63}));
  // 0x1234 has 13 bits, so bringing its top bit to bit 63 takes a shift of 51, and the exponent
  // falls from 7 to -44.
  EXPECT_EQ((Fp{0x1234, 7}.normalize()), (Fp{u64(0x1234) << 51, -44}));
  EXPECT_EQ((Fp{5, 0}.normalize_to(-3)), (Fp{40, -3}));
  EXPECT_EQ(show<"{:?}">(Fp{5, -3}), "Fp { f: 5, e: -3 }");
  // normalize_to can only lower the exponent. Raising it would mean shifting bits out at the
  // bottom.
  VREL_EXPECT_PANIC((Fp{5, 0}.normalize_to(1)), "assertion failed: edelta >= 0");
  // 2^62 shifted up by two loses its only bit. Shifting back gives 0 instead of 2^62, which are
  // the two values in the message.
  VREL_EXPECT_PANIC((Fp{u64(1) << 62, 0}.normalize_to(-2)),
                    "assertion failed: `(left == right)`\n  left: `0`,\n right: `4611686018427387904`");
}

// ---- decoding, signs, small routines ------------------------------------------------------

TEST(Decode, Classes) {
  // The mantissa is scaled so that half the gap to each neighbour is a whole number. For 1.5 that
  // takes a factor of 2, giving 3 * 2^52 with exponent -53. At 1.0, a power of two, the gap below
  // is half the gap above, so the factor is 4: 2^54 with exponent -54, minus 1 and plus 2. The
  // value after 1.0 has an odd mantissa, so its bounds are not inclusive.
  struct Case {
    double v;
    bool negative;
    const char* debug;
  } cases[] = {
      {1.0, false, "Finite(Decoded { mant: 18014398509481984, minus: 1, plus: 2, exp: -54, inclusive: true })"},
      {1.5, false, "Finite(Decoded { mant: 13510798882111488, minus: 1, plus: 1, exp: -53, inclusive: true })"},
      {-5e-324, true, "Finite(Decoded { mant: 2, minus: 1, plus: 1, exp: -1075, inclusive: true })"},
      {std::nextafter(1.0, 2.0), false,
       "Finite(Decoded { mant: 9007199254740994, minus: 1, plus: 1, exp: -53, inclusive: false })"},
      {0.0, false, "Zero"},
      {-0.0, true, "Zero"},
      {-INFINITY, true, "Infinite"},
      {NAN, false, "Nan"},
  };
  for (const Case& c : cases) {
    DecodeResult r = decode(c.v);
    EXPECT_EQ(r.negative, c.negative) << c.v;
    EXPECT_EQ(show<"{:?}">(r.full), c.debug) << c.v;
  }
  // The same power-of-two case in single precision: 2^23 times 4 is 33554432, with exponent -23 -
  // 2 = -25.
  EXPECT_EQ(show<"{:?}">(decode(1.0f).full),
            "Finite(Decoded { mant: 33554432, minus: 1, plus: 2, exp: -25, inclusive: true })");
  EXPECT_EQ(DecodableFloat<float>::min_pos_norm_value(), std::numeric_limits<float>::min());
  EXPECT_EQ(DecodableFloat<double>::min_pos_norm_value(), std::numeric_limits<double>::min());
}

TEST(Decode, SignPolicy) {
  const FullDecoded fin = decode(1.0).full, zero = decode(0.0).full, inf = decode(1.0 / 0.0).full,
                    nan = decode(NAN).full;
  struct Case {
    Sign s;
    const char* neg;
    const char* negzero;
    const char* pos;
  } cases[] = {{Sign::Minus, "-", "", ""},
               {Sign::MinusRaw, "-", "-", ""},
               {Sign::MinusPlus, "-", "+", "+"},
               {Sign::MinusPlusRaw, "-", "-", "+"}};
  // The sign of a negative finite or infinite value always shows. The policies differ on zero: the
  // Raw ones keep the minus of -0.0, while MinusPlus gives it a plus. NaN gets no sign under any
  // of them.
  for (const Case& c : cases) {
    EXPECT_EQ(determine_sign(c.s, fin, true), Str::from_raw_parts(c.neg, std::strlen(c.neg)));
    EXPECT_EQ(determine_sign(c.s, inf, true), Str::from_raw_parts(c.neg, std::strlen(c.neg)));
    EXPECT_EQ(determine_sign(c.s, zero, true), Str::from_raw_parts(c.negzero, std::strlen(c.negzero)));
    EXPECT_EQ(determine_sign(c.s, zero, false), Str::from_raw_parts(c.pos, std::strlen(c.pos)));
    EXPECT_EQ(determine_sign(c.s, nan, true), Str(""));
    EXPECT_EQ(determine_sign(c.s, nan, false), Str(""));
  }
  EXPECT_EQ(show<"{:?}">(Sign::MinusPlusRaw), "MinusPlusRaw");
}

TEST(Routines, RoundUpAndEstimates) {
  struct Case {
    std::string in, out;
    int carry;  // -1: none
  } cases[] = {{"123", "124", -1}, {"129", "130", -1}, {"1999", "2000", -1}, {"999", "100", '0'}, {"9", "1", '0'},
               {"", "", '1'}};
  for (const Case& c : cases) {
    std::string d = c.in;
    // Rounding happens in place and the slice cannot grow. When every digit is 9, as in "999", the
    // digits become "100" and the returned '0' is the one to append for 1000. An empty slice
    // rounds up to a lone '1', which is returned because there is nowhere to store it.
    Option<u8> r = round_up(SliceMut<u8>(reinterpret_cast<u8*>(d.data()), d.size()));
    EXPECT_EQ(d, c.out) << c.in;
    EXPECT_EQ(r.is_some() ? int(*r) : -1, c.carry) << c.in;
  }
  EXPECT_EQ(estimate_max_buf_len(-1076), 828u);
  EXPECT_EQ(estimate_max_buf_len(0), 21u);
  EXPECT_EQ(estimate_max_buf_len(971), 324u);
  // Never above the decimal exponent of mant * 2^exp, at most one below.
  std::mt19937_64 rng(2);
  for (int i = 0; i < 5000; ++i) {
    // The low bit keeps the mantissa above zero, where the logarithm below would have no value.
    const u64 mant = (rng() >> (rng() % 63)) | 1;
    const i16 exp = static_cast<i16>(static_cast<int>(rng() % 2000) - 1100);
    const i16 k = estimator::estimate_scaling_factor(mant, exp);
    // long double is used because exponents go down to -1100, below the smallest double of
    // 2^-1074, and mantissas can have 64 bits.
    const long double v = std::ldexp(static_cast<long double>(mant), exp);
    const int truth = static_cast<int>(std::ceil(std::log10(v)));  // 10^(truth-1) < v <= 10^truth
    EXPECT_TRUE(k == truth || k == truth - 1) << mant << " " << exp << " " << k << " " << truth;
  }
}

// ---- tables -----------------------------------------------------------------------------

TEST(Tables, CachedPowersAndBigPowers) {
  EXPECT_EQ(CACHED_POW10[0].e, -1087);
  EXPECT_EQ(CACHED_POW10[0].k, -308);
  EXPECT_EQ(CACHED_POW10[80].e, 1039);
  EXPECT_EQ(CACHED_POW10[80].k, 332);
  for (usize j = 0; j < 81; ++j) {
    // Decimal exponents run in steps of 8, so the last of the 81 entries is -308 + 8 * 80 = 332.
    EXPECT_EQ(CACHED_POW10[j].k, -308 + 8 * static_cast<int>(j));
    // The top bit must be set: every cached significand is stored normalized.
    EXPECT_TRUE(CACHED_POW10[j].f >> 63);
  }
  // 10^0 holds exactly; 10^8 too.
  EXPECT_EQ(CACHED_POW10[38].k, -4);
  EXPECT_EQ(CACHED_POW10[39].k, 4);
  // 10000 has 14 bits, so it fits exactly once shifted by 50 to bring its top bit to bit 63; the
  // exponent -50 undoes the shift.
  EXPECT_EQ(CACHED_POW10[39].f, u64(10000) << 50);
  EXPECT_EQ(CACHED_POW10[39].e, -50);
  // The big powers equal repeated multiplication by ten.
  Big32x40 p = Big32x40::from_small(1);
  for (int i = 1; i <= 256; ++i) {
    p.mul_small(10);
    Slice<u32> want;
    if (i == 16) want = Slice<u32>(POW10TO16);
    if (i == 32) want = Slice<u32>(POW10TO32);
    if (i == 64) want = Slice<u32>(POW10TO64);
    if (i == 128) want = Slice<u32>(POW10TO128);
    if (i == 256) want = Slice<u32>(POW10TO256);
    // want stays empty except at the five tabulated powers, so the other rounds only advance p.
    if (!want.is_empty()) {
      EXPECT_TRUE(p.digits() == want) << i;
    }
  }
  // The counts lie on both sides of 8 and reach into the hundreds. The largest still fits: 3 *
  // 10^380 takes about 1264 of the 1280 bits.
  for (usize n : {0u, 1u, 7u, 8u, 9u, 23u, 100u, 308u, 340u, 380u}) {
    Big32x40 a = Big32x40::from_small(3), b = Big32x40::from_small(3);
    dragon::mul_pow10(a, n);
    for (usize i = 0; i < n; ++i) b.mul_small(10);
    EXPECT_EQ(a, b) << n;
  }
  // Zero has no power of ten at or below it; the answer is 10^0 all the same.
  EXPECT_EQ(grisu::max_pow10_no_more_than(0), (grisu::Pow10{0, 1}));
  EXPECT_EQ(grisu::max_pow10_no_more_than(9), (grisu::Pow10{0, 1}));
  EXPECT_EQ(grisu::max_pow10_no_more_than(10), (grisu::Pow10{1, 10}));
  EXPECT_EQ(grisu::max_pow10_no_more_than(999999999), (grisu::Pow10{8, 100000000}));
  EXPECT_EQ(grisu::max_pow10_no_more_than(4294967295u), (grisu::Pow10{9, 1000000000}));
  // Both sides of every power of ten and of two.
  std::vector<u32> edges;
  // p is 64 bits wide so that the step after 10^9 reaches 10^10 and ends the loop instead of
  // wrapping.
  for (u64 p = 1; p <= 0xFFFFFFFFu; p *= 10) edges.insert(edges.end(), {u32(p - 1), u32(p), u32(p + 1)});
  for (unsigned b = 1; b < 32; ++b) edges.insert(edges.end(), {(1u << b) - 1, 1u << b, (1u << b) + 1});
  for (u32 x : edges) {
    u32 kappa = 0, ten = 1;
    while (kappa < 9 && u64(ten) * 10 <= x) ++kappa, ten *= 10;
    // The reference climbs one power at a time: 12345 stops at kappa 4 and ten 10000. Its product
    // is taken in 64 bits, since 10^10 does not fit in a u32.
    EXPECT_EQ(grisu::max_pow10_no_more_than(x), (grisu::Pow10{static_cast<u8>(kappa), ten})) << x;
  }
  // 1200 lies past 1039, the last exponent in the table. The table spans 2126 in 80 steps, and
  // (1200 + 1087) * 80 / 2126 is 86, the index in the message.
  VREL_EXPECT_PANIC(grisu::cached_power(0, 1200), "index out of bounds: the len is 81 but the index is 86");
}

// ---- layout -----------------------------------------------------------------------------

std::string render(const Formatted& f) {
  char buf[512];
  Option<usize> n = f.write(SliceMut<u8>(reinterpret_cast<u8*>(buf), sizeof buf));
  EXPECT_TRUE(n.is_some());
  // The length computed beforehand must equal the bytes actually written, which ties len() to
  // write() for every layout tested through here.
  EXPECT_EQ(*n, f.len());
  return std::string(buf, *n);
}

Slice<u8> digits_of(const char* s) { return Slice<u8>(reinterpret_cast<const u8*>(s), std::strlen(s)); }

TEST(Layout, DecimalAndExponentParts) {
  // The decimal layout asks for at least four parts and the exponent layout for six, so six serve
  // both.
  Part parts[6];
  // The digits stand for 0.d times 10^exp: "123" with exp -2 is 0.00123. frac is a minimum of
  // decimals: 8 pads to 0.00123000, while 0 still keeps all five.
  struct Case {
    const char* d;
    i16 exp;
    usize frac;
    const char* want;
  } dec[] = {{"123", 0, 0, "0.123"}, {"123", -2, 0, "0.00123"}, {"123", -2, 8, "0.00123000"},
             {"123", 1, 0, "1.23"},  {"123", 2, 5, "12.30000"}, {"123", 3, 0, "123"},
             {"123", 5, 0, "12300"}, {"123", 5, 2, "12300.00"}};
  for (const Case& c : dec)
    EXPECT_EQ(render(Formatted{"", digits_to_dec_str(digits_of(c.d), c.exp, c.frac, parts)}), c.want) << c.d;
  // One digit moves in front of the point, so the printed exponent is exp - 1: exp 0 gives e-1.
  // min counts significant digits, so 5 turns 1.23 into 1.2300.
  struct ECase {
    const char* d;
    i16 exp;
    usize min;
    bool upper;
    const char* want;
  } ex[] = {{"123", 0, 0, false, "1.23e-1"}, {"1", 1, 0, false, "1e0"},      {"1", 1, 3, true, "1.00E0"},
            {"123", 5, 5, false, "1.2300e4"}, {"5", -323, 0, false, "5e-324"}};
  for (const ECase& c : ex)
    EXPECT_EQ(render(Formatted{"", digits_to_exp_str(digits_of(c.d), c.exp, c.min, c.upper, parts)}), c.want);
  EXPECT_EQ(show<"{:?}">(digits_to_exp_str(digits_of("15"), 3, 0, false, parts).get_unchecked(0)), "Copy([49])");
  EXPECT_EQ(show<"{:?}">(Part::zero(3)), "Zero(3)");
  EXPECT_EQ(show<"{:?}">(Part::num(12)), "Num(12)");

  VREL_EXPECT_PANIC(digits_to_dec_str(Slice<u8>(), 0, 0, parts), "assertion failed: !buf.is_empty()");
  VREL_EXPECT_PANIC(digits_to_dec_str(digits_of("01"), 0, 0, parts), "assertion failed: buf[0] > b\\'0\\'");
  VREL_EXPECT_PANIC(digits_to_dec_str(digits_of("1"), 0, 0, SliceMut<Part>(parts, 3)),
                    "assertion failed: parts.len() >= 4");
  VREL_EXPECT_PANIC(digits_to_exp_str(digits_of("1"), 0, 0, false, SliceMut<Part>(parts, 5)),
                    "assertion failed: parts.len() >= 6");
  // A buffer too small for the rendering reports nothing.
  Formatted f{"-", digits_to_dec_str(digits_of("15"), 1, 3, parts)};
  // The rendering would be -1.500, six bytes, against room for four.
  u8 small[4];
  EXPECT_TRUE(f.write(SliceMut<u8>(small)).is_none());
}

TEST(Layout, EntryPoints) {
  u8 buf[EXACT_BUF_LEN];
  Part parts[6];
  // Plain notation is used from 10^lo up to but not including 10^hi: with bounds -4 and 16, 1e15
  // and 1e-4 stay plain while 1e16 and 1e-5 get an exponent. Zero counts as 10^0, so a lower bound
  // of 1 turns it into 0e0.
  auto shortest_exp = [&](double v, i16 lo, i16 hi) {
    return render(to_shortest_exp_str(grisu::format_shortest, v, Sign::Minus, DecBounds{lo, hi}, false, buf, parts));
  };
  EXPECT_EQ(shortest_exp(0.0, -4, 16), "0");
  EXPECT_EQ(shortest_exp(0.0, 1, 16), "0e0");
  EXPECT_EQ(shortest_exp(1e15, -4, 16), "1000000000000000");
  EXPECT_EQ(shortest_exp(1e16, -4, 16), "1e16");
  EXPECT_EQ(shortest_exp(1e-4, -4, 16), "0.0001");
  EXPECT_EQ(shortest_exp(1e-5, -4, 16), "1e-5");
  EXPECT_EQ(render(to_exact_exp_str(grisu::format_exact, 0.0, Sign::MinusPlus, 1, true, buf, parts)), "+0E0");
  EXPECT_EQ(render(to_exact_exp_str(grisu::format_exact, -0.0, Sign::MinusRaw, 3, false, buf, parts)), "-0.00e0");
  EXPECT_EQ(render(to_exact_fixed_str(grisu::format_exact, 0.5f, Sign::Minus, 3, buf, parts)), "0.500");

  VREL_EXPECT_PANIC(to_shortest_exp_str(grisu::format_shortest, 1.0, Sign::Minus, DecBounds{1, 0}, false, buf, parts),
                    "assertion failed: dec_bounds.0 <= dec_bounds.1");
  VREL_EXPECT_PANIC(to_exact_exp_str(grisu::format_exact, 1.0, Sign::Minus, 0, false, buf, parts),
                    "assertion failed: ndigits > 0");
  // The buffer has to hold either the requested digits or the most the value can need. 800 bytes
  // satisfy neither: 900 digits are asked for.
  VREL_EXPECT_PANIC(to_exact_exp_str(grisu::format_exact, 1e-300, Sign::Minus, 900, false, SliceMut<u8>(buf, 800), parts),
                    "assertion failed: buf.len() >= ndigits || buf.len() >= maxlen");
  // In fixed mode the buffer must cover the maximum for the value's exponent, even though only two
  // decimals are wanted.
  VREL_EXPECT_PANIC(to_exact_fixed_str(grisu::format_exact, 1e-300, Sign::Minus, 2, SliceMut<u8>(buf, 700), parts),
                    "assertion failed: buf.len() >= maxlen");
  VREL_EXPECT_PANIC(to_shortest_str(grisu::format_shortest, 1.0, Sign::Minus, 0, SliceMut<u8>(buf, 16), parts),
                    "assertion failed: buf.len() >= MAX_SIG_DIGITS");
}

// ---- the two generators -----------------------------------------------------------------

TEST(Strategies, Preconditions) {
  u8 buf[32];
  Decoded ok{100, 1, 1, 0, true};
  Decoded zero_mant = ok, zero_minus = ok, zero_plus = ok, wide = ok;
  zero_mant.mant = 0;
  zero_minus.minus = 0;
  zero_plus.plus = 0;
  // This mantissa is already 2^61, so it breaks both limits: the sum with plus in shortest mode
  // and the mantissa alone in exact mode.
  wide.mant = u64(1) << 61;
  VREL_EXPECT_PANIC(grisu::format_shortest_opt(zero_mant, buf), "assertion failed: d.mant > 0");
  VREL_EXPECT_PANIC(grisu::format_shortest_opt(zero_minus, buf), "assertion failed: d.minus > 0");
  VREL_EXPECT_PANIC(grisu::format_shortest_opt(zero_plus, buf), "assertion failed: d.plus > 0");
  VREL_EXPECT_PANIC(grisu::format_shortest_opt(wide, buf), "assertion failed: d.mant + d.plus < (1 << 61)");
  VREL_EXPECT_PANIC(grisu::format_exact_opt(wide, buf, 0), "assertion failed: d.mant < (1 << 61)");
  VREL_EXPECT_PANIC(grisu::format_exact_opt(ok, SliceMut<u8>(buf, 0), 0), "assertion failed: !buf.is_empty()");
  // The exact generator checks the interval for wrapping instead: 1 - 2 would go below zero, and
  // the largest u64 plus 1 would overflow.
  Decoded under{1, 2, 1, 0, true}, over{~u64(0), 1, 1, 0, true};
  VREL_EXPECT_PANIC(dragon::format_shortest(under, buf), "assertion failed: d.mant.checked_sub(d.minus).is_some()");
  VREL_EXPECT_PANIC(dragon::format_shortest(over, buf), "assertion failed: d.mant.checked_add(d.plus).is_some()");
  VREL_EXPECT_PANIC(dragon::format_shortest(ok, SliceMut<u8>(buf, 16)), "assertion failed: buf.len() >= MAX_SIG_DIGITS");
}

// Digits and exponent are joined into one string, so a single comparison catches a difference in
// either. "25e1" stands for 0.25 * 10^1.
std::string digits_str(const u8* buf, Digits d) {
  return std::string(reinterpret_cast<const char*>(buf), d.len) + "e" + std::to_string(d.exp);
}

// Whenever the fast generator answers it must agree with the exact one; it may decline.
template <class T>
void agree(uint64_t seed, int n) {
  std::mt19937_64 rng(seed);
  int declined_shortest = 0, declined_exact = 0, exact_runs = 0;
  u8 a[EXACT_BUF_LEN], b[EXACT_BUF_LEN];
  for (int i = 0; i < n; ++i) {
    T v;
    // Raw random bits spread the values over all exponents instead of bunching them near one size.
    // They also produce infinities and NaN, which are skipped below because they have no finite
    // part to format.
    u64 raw = rng();
    std::memcpy(&v, &raw, sizeof(T));
    DecodeResult dr = decode(v);
    if (dr.full.kind != FullDecoded::Kind::Finite) continue;
    const Decoded& d = dr.full.finite;
    // The two generators write to separate buffers, so the digits of the first survive the second
    // run for the comparison.
    Option<Digits> g = grisu::format_shortest_opt(d, SliceMut<u8>(a, MAX_SIG_DIGITS));
    Digits x = dragon::format_shortest(d, SliceMut<u8>(b, MAX_SIG_DIGITS));
    if (g.is_some())
      ASSERT_EQ(digits_str(a, *g), digits_str(b, x)) << v;
    else
      ++declined_shortest;
    // Exact mode with a random digit count and a random position limit.
    const usize len = 1 + rng() % 40;
    // The limit is the lowest decimal place to produce, here -350 to 349. That spans the range of
    // double, so some limits lie above the whole value and others below its last digit.
    const i16 limit = static_cast<i16>(static_cast<int>(rng() % 700) - 350);
    Option<Digits> ge = grisu::format_exact_opt(d, SliceMut<u8>(a, len), limit);
    Digits xe = dragon::format_exact(d, SliceMut<u8>(b, len), limit);
    ++exact_runs;
    if (ge.is_some())
      ASSERT_EQ(digits_str(a, *ge), digits_str(b, xe)) << v << " len " << len << " limit " << limit;
    else
      ++declined_exact;
  }
  // Declining is allowed, so the counts are printed for information and do not fail the test.
  std::printf("[ info ] fast generator declined %d shortest and %d of %d exact requests\n", declined_shortest,
              declined_exact, exact_runs);
}

TEST(Strategies, FastAgreesWithExactF64) { agree<double>(3, 50000); }
TEST(Strategies, FastAgreesWithExactF32) { agree<float>(4, 50000); }

// Hand-checked exact-mode corners: ties, no digit at all, a carry past the limit.
TEST(Strategies, ExactCorners) {
  u8 buf[64];
  auto exact = [&](double v, usize len, i16 limit) {
    Digits d = grisu::format_exact(decode(v).full.finite, SliceMut<u8>(buf, len), limit);
    return digits_str(buf, d);
  };
  // Read as 0.1 * 10^1, which is 1.
  EXPECT_EQ(exact(0.5, 64, 0), "1e1");    // 0.5 at the ones place: a tie with no digit rounds up
  // The digits are empty and the exponent equals the limit.
  EXPECT_EQ(exact(0.4, 64, 0), "e0");     // nothing at or above the ones place
  EXPECT_EQ(exact(2.5, 64, 0), "2e1");    // tie to even
  EXPECT_EQ(exact(3.5, 64, 0), "4e1");
  // At the tenths place 9.96 is 99.6 tenths, which rounds to 100. Two digits become three and the
  // exponent goes from 1 to 2: 0.100 * 10^2 is 10.0.
  EXPECT_EQ(exact(9.96, 64, -1), "100e2");  // the carry adds a digit
  // The limit is the lowest an i16 can hold, so the buffer length alone decides how many digits
  // come out.
  EXPECT_EQ(exact(1.0, 3, -32768), "100e1");
  EXPECT_EQ(exact(0.125, 64, -32768), "125" + std::string(61, '0') + "e0");  // exact: the rest is zeros
}

}  // namespace
