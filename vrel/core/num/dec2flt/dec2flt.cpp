// The complete text-to-float conversion. Three steps, each taken only when the one before
// cannot answer:
//
//   1. Exact floating-point arithmetic (Clinger, "How to Read Floating Point Numbers
//      Accurately", 1990): a mantissa and a power of ten both exactly representable give the
//      correctly rounded result with one multiplication or division.
//   2. A 64 x 128-bit product with a truncated power of ten (the approach of Lemire, "Number
//      Parsing at a Gigabyte per Second", 2021): correct unless the product's error bound
//      straddles the rounding point, which is rare.
//   3. Exact comparison with big integers against the halfway point next to a candidate,
//      stepping the candidate until it is the nearest float (Clinger's "Algorithm R").
//
// Only the first 19 significant digits enter steps 1 and 2; a longer mantissa is bracketed
// by its truncation and the truncation plus one unit, and both must agree. Step 3 keeps 768
// significant digits plus a sticky digit for everything after them: no halfway point between
// two doubles has more than 768 significant digits, so the sticky digit preserves every
// comparison that decides the rounding, for inputs of any length.
#include "vrel/core/num/dec2flt/dec2flt.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/num/bignum.h"
#include "vrel/core/num/dec2flt/algorithm.h"
#include "vrel/core/num/dec2flt/num.h"
#include "vrel/core/num/dec2flt/rawfp.h"
#include "vrel/core/num/dec2flt/table.h"
#include "vrel/core/num/flt2dec/tables.h"

namespace vrel::num {

Str ParseFloatError::description() const noexcept {
  return kind_ == FloatErrorKind::Empty ? Str("cannot parse float from empty string") : Str("invalid float literal");
}

namespace dec2flt {

ParseFloatError pfe_empty() noexcept { return ParseFloatError(FloatErrorKind::Empty); }
ParseFloatError pfe_invalid() noexcept { return ParseFloatError(FloatErrorKind::Invalid); }

namespace {
VREL_INLINE SignedText sign_of(Slice<u8> s) noexcept {
  const u8 c = s.get_unchecked(0);
  if (c == '+') return {parse::Sign::Positive, s.slice_unchecked(1, s.len())};
  if (c == '-') return {parse::Sign::Negative, s.slice_unchecked(1, s.len())};
  return {parse::Sign::Positive, s};
}
}  // namespace

SignedText extract_sign(Slice<u8> s) noexcept { return sign_of(s); }

u64 bound_intermediate_digits(const parse::Decimal& d, i64 e) noexcept {
  const u64 digits = d.integral.len() + d.fractional.len();
  return e >= 0 ? digits + static_cast<u64>(e) : digits + static_cast<u64>(17 - e);
}

namespace {

using rawfp::RawFloat;

// The width-specific limits of the conversion.
template <class T>
struct Limits;
template <>
struct Limits<double> {
  // A mantissa of n significant digits with value D * 10^q lies in [10^(n+q-1), 10^(n+q)):
  // n + q >= INF_NQ is at least 10^309, above the largest finite value; n + q <= ZERO_NQ is
  // below 10^-324, under half the smallest subnormal.
  static constexpr i64 INF_NQ = 310;
  static constexpr i64 ZERO_NQ = -324;
  static constexpr i32 MIN_EXP = -1022;  // of a normal value, unbiased
  static constexpr i32 MAX_EXP = 1023;
  static constexpr u64 MAX_EXACT_INT = u64(1) << 53;
  static constexpr i64 MAX_EXACT_POW10 = 22;
};
template <>
struct Limits<float> {
  static constexpr i64 INF_NQ = 40;    // 10^39 > 3.4e38
  static constexpr i64 ZERO_NQ = -46;  // 10^-46 < 7.0e-46
  static constexpr i32 MIN_EXP = -126;
  static constexpr i32 MAX_EXP = 127;
  static constexpr u64 MAX_EXACT_INT = u64(1) << 24;
  static constexpr i64 MAX_EXACT_POW10 = 10;
};

// Digits that can affect rounding, and the big integer that holds them with the exact step's
// scalings (769 digits, the sticky one included, are 2555 bits; the scaled halfway point
// stays below 2650).
constexpr usize MAX_KEPT_DIGITS = 768;
using BigDecimal = bignum::Big32xN<96>;

constexpr bool is_digit(u8 c) noexcept { return static_cast<u8>(c - '0') < 10; }

// The literal, read in one pass: the first 19 significant digits as an integer, how many
// significant digits there are, and the decimal exponent of the last one.
struct Scanned {
  enum class Kind : u8 { Valid, Inf, Zero, Invalid };
  Kind kind;
  bool truncated;   // a non-zero digit was dropped after the first 19
  u64 w;            // the first min(n, 19) significant digits
  usize n;          // significant digits (from the first non-zero one)
  i64 q;            // value ~= D * 10^q, D all n significant digits
  Slice<u8> integral, fractional;
};

// 10^0 .. 10^8.
constexpr u32 POW10_U32[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

VREL_INLINE void take_digits(const u8*& p, const u8* end, u64& w, usize& n, bool& truncated) noexcept {
  // Eight bytes at a time: how many of them are digits, and their value, without a branch per
  // digit. (Little-endian: the first byte is the lowest.)
  while (end - p >= 8) {
    u64 chunk;
    __builtin_memcpy(&chunk, p, 8);
    const u64 v = chunk - 0x3030303030303030ull;
    // A byte is a digit when its high nibble is 3 and its value is at most 9. (A borrow from a
    // byte below '0' only disturbs the bytes after it, which are not counted.)
    const u64 bad = ((chunk & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull) |
                    ((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull);
    const unsigned k = bad == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(bad)) / 8;
    if (k == 0 || n + k > 19) break;
    // Keep the k digits, moved to the top so the empty places read as leading zeros.
    u64 x = v << (8 * (8 - k));
    x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFull;
    x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFull;
    x = (x * 10000 + (x >> 32)) & 0xFFFFFFFFull;
    w = w * POW10_U32[k] + x;
    n += k;
    p += k;
    if (k < 8) return;
  }
  while (p < end && is_digit(*p)) {
    const u32 d = *p - '0';
    if (n < 19)
      w = w * 10 + d;
    else
      truncated |= d != 0;
    ++n;
    ++p;
  }
}

VREL_INLINE Scanned scan(const u8* p, const u8* end) noexcept {
  using K = Scanned::Kind;
  Scanned s{K::Invalid, false, 0, 0, 0, {}, {}};
  const u8* int_b = p;
  while (p < end && *p == '0') ++p;
  take_digits(p, end, s.w, s.n, s.truncated);
  const u8* int_e = p;
  const u8* frac_b = p;
  const u8* frac_e = p;
  if (p < end && *p == '.') {
    ++p;
    frac_b = p;
    if (s.n == 0)
      while (p < end && *p == '0') ++p;
    take_digits(p, end, s.w, s.n, s.truncated);
    frac_e = p;
    if (int_e == int_b && frac_e == frac_b) return s;
  } else if (int_e == int_b) {
    return s;
  }
  s.integral = Slice<u8>(int_b, static_cast<usize>(int_e - int_b));
  s.fractional = Slice<u8>(frac_b, static_cast<usize>(frac_e - frac_b));
  i64 exp = 0;
  if (p < end) {
    if ((*p | 0x20) != 'e') return s;
    ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
      negative = *p == '-';
      ++p;
    }
    if (p == end) return s;
    while (p < end && *p == '0') ++p;
    const u8* exp_b = p;
    while (p < end && is_digit(*p)) {
      if (p - exp_b < 17) exp = exp * 10 + (*p - '0');
      ++p;
    }
    if (p != end) return s;
    if (p - exp_b >= 18) {
      // Past any mantissa that fits in memory: the exponent alone decides.
      s.kind = negative ? K::Zero : K::Inf;
      return s;
    }
    if (negative) exp = -exp;
  }
  s.kind = K::Valid;
  s.q = exp - static_cast<i64>(s.fractional.len()) + static_cast<i64>(s.n > 19 ? s.n - 19 : 0);
  return s;
}

// The words a user may write for the non-finite values: inf, infinity, nan in any case.
bool word_is(Slice<u8> s, const char* word, usize len) noexcept {
  if (s.len() != len) return false;
  for (usize i = 0; i < len; ++i)
    if ((s.get_unchecked(i) | 0x20) != static_cast<u8>(word[i])) return false;
  return true;
}

template <class T>
struct Approx {
  bool exact;  // the bits are the correctly rounded result
  typename RawFloat<T>::RawBits bits;  // otherwise a candidate within one unit
};

// w * 10^q through a 64 x 128-bit product (q within the wide table).
template <class T>
VREL_INLINE Approx<T> wide_product(u64 w, i64 q) noexcept {
  using F = RawFloat<T>;
  using L = Limits<T>;
  using Bits = typename F::RawBits;
  constexpr u32 SIG = F::EXPLICIT_SIG_BITS;
  const usize idx = static_cast<usize>(q - table::WIDE_MIN_E);
  const table::Wide p = table::WIDE_SIG[idx];
  const i32 b = table::WIDE_EXP[idx];
  const i32 lz = __builtin_clzll(w);
  const u64 wn = w << lz;

  const u128 a = u128(wn) * p.hi;
  const u128 bl = u128(wn) * p.lo;
  const u128 u = a + (bl >> 64);  // the top 128 bits of the 192-bit product
  const u64 low = static_cast<u64>(bl);
  const i32 top = (u >> 127) ? 127 : 126;
  i32 e2 = top + 64 + b - lz;  // the value is 2^e2 * 1.xxx
  if (e2 > L::MAX_EXP) return {true, Bits(F::EXP_MASK) << SIG};

  const i32 s = top - static_cast<i32>(SIG) + (e2 < L::MIN_EXP ? L::MIN_EXP - e2 : 0);
  if (s > 128) return {true, 0};  // below a quarter of the smallest subnormal
  const u128 m0 = s >= 128 ? 0 : u >> s;
  const u128 rem = s >= 128 ? u : u & ((u128(1) << s) - 1);
  const u128 half = u128(1) << (s - 1);
  bool up;
  bool exact = true;
  if (q >= 0 && q <= table::WIDE_EXACT_MAX_E) {
    // The power is exact: only the product's low 64 bits were dropped.
    up = rem > half || (rem == half && (low != 0 || (m0 & 1)));
  } else {
    // The truncated power puts the true product in [u, u + 2) units of u's last bit.
    if (rem + 2 <= half) {
      up = false;
    } else if (rem > half) {
      up = true;
    } else {
      up = false;
      exact = false;
    }
  }
  u64 m = static_cast<u64>(m0) + up;
  if (e2 < L::MIN_EXP) return {exact, static_cast<Bits>(m)};  // subnormal; a carry makes it normal
  if (m == u64(1) << (SIG + 1)) {
    m >>= 1;
    ++e2;
    if (e2 > L::MAX_EXP) return {exact, Bits(F::EXP_MASK) << SIG};
  }
  const Bits biased = static_cast<Bits>(e2 + F::EXP_OFFSET - static_cast<i32>(SIG));
  return {exact, static_cast<Bits>((biased << SIG) | (m & F::SIG_MASK))};
}

// All significant digits (up to MAX_KEPT_DIGITS, then a sticky 1) as a big integer D with
// value ~= D * 10^exp.
struct BigDigits {
  BigDecimal d;
  i64 exp;
};

BigDigits collect_digits(const Scanned& sc) {
  BigDigits out{BigDecimal::from_small(0), 0};
  usize kept = 0;
  u32 chunk = 0;
  usize chunk_len = 0;
  bool started = false, sticky = false;
  auto feed = [&](Slice<u8> run) {
    for (usize i = 0; i < run.len(); ++i) {
      const u32 d = run.get_unchecked(i) - '0';
      if (!started) {
        if (d == 0) continue;
        started = true;
      }
      if (kept == MAX_KEPT_DIGITS) {
        if (d != 0) {
          sticky = true;
          return;
        }
        continue;
      }
      chunk = chunk * 10 + d;
      ++kept;
      if (++chunk_len == 9) {
        out.d.mul_small(flt2dec::POW10[9]).add_small(chunk);
        chunk = 0;
        chunk_len = 0;
      }
    }
  };
  feed(sc.integral);
  if (!sticky) feed(sc.fractional);
  if (sticky) {
    chunk = chunk * 10 + 1;
    ++kept;
    ++chunk_len;
  }
  if (chunk_len > 0) out.d.mul_small(flt2dec::POW10[chunk_len]).add_small(chunk);
  // sc.q is the exponent of the last of the 19 leading digits; move it to the last kept one.
  const i64 nw = static_cast<i64>(sc.n < 19 ? sc.n : 19);
  out.exp = sc.q + nw - static_cast<i64>(kept);
  return out;
}

// D * 10^exp against h * 2^g.
std::strong_ordering compare_exact(const BigDigits& bd, u64 h, i32 g) {
  BigDecimal x = bd.d;
  BigDecimal y = BigDecimal::from_u64(h);
  algorithm::make_ratio(x, y, static_cast<i32>(bd.exp), g);
  return x.cmp(y);
}

// Steps the candidate until it is the float nearest to the digits (ties to even).
template <class T>
VREL_COLD typename RawFloat<T>::RawBits exact_slow(const Scanned& sc, typename RawFloat<T>::RawBits z) {
  using F = RawFloat<T>;
  constexpr u32 SIG = F::EXPLICIT_SIG_BITS;
  const BigDigits bd = collect_digits(sc);
  const typename F::RawBits inf = typename F::RawBits(F::EXP_MASK) << SIG;
  for (;;) {
    if (z >= inf) return inf;
    // z = m * 2^k.
    const u32 biased = static_cast<u32>(z >> SIG);
    const u64 frac = z & F::SIG_MASK;
    const u64 m = biased == 0 ? frac : frac | (u64(1) << SIG);
    const i32 k = (biased == 0 ? 1 : static_cast<i32>(biased)) - F::EXP_OFFSET;
    // Above the halfway point to the next float (on it: to the even one).
    std::strong_ordering c = compare_exact(bd, 2 * m + 1, k - 1);
    if (c > 0 || (c == 0 && (m & 1))) {
      ++z;
      continue;
    }
    if (z == 0) return z;
    // Below the halfway point to the previous one; under a power of two that gap is half.
    const bool narrow = frac == 0 && biased > 1;
    c = narrow ? compare_exact(bd, 4 * m - 1, k - 2) : compare_exact(bd, 2 * m - 1, k - 1);
    if (c < 0 || (c == 0 && (m & 1))) {
      --z;
      continue;
    }
    return z;
  }
}

template <class T>
VREL_INLINE T finish(parse::Sign sign, typename RawFloat<T>::RawBits bits) noexcept {
  using F = RawFloat<T>;
  if (sign == parse::Sign::Negative) bits |= typename F::RawBits(1) << (F::EXPLICIT_SIG_BITS + F::EXP_FIELD_BITS);
  return F::from_bits(bits);
}

template <class T>
VREL_COLD vrel::Result<T, ParseFloatError> special_words(parse::Sign sign, Slice<u8> rest) noexcept {
  using F = RawFloat<T>;
  using Bits = typename F::RawBits;
  constexpr u32 SIG = F::EXPLICIT_SIG_BITS;
  if (word_is(rest, "inf", 3) || word_is(rest, "infinity", 8)) return Ok(finish<T>(sign, Bits(F::EXP_MASK) << SIG));
  if (word_is(rest, "nan", 3)) return Ok(finish<T>(sign, (Bits(F::EXP_MASK) << SIG) | (Bits(1) << (SIG - 1))));
  return Err(pfe_invalid());
}

template <class T>
vrel::Result<T, ParseFloatError> convert(Str text) noexcept {
  using F = RawFloat<T>;
  using L = Limits<T>;
  using Bits = typename F::RawBits;
  constexpr u32 SIG = F::EXPLICIT_SIG_BITS;
  if (VREL_UNLIKELY(text.is_empty())) return Err(pfe_empty());
  const SignedText st = sign_of(text.as_bytes());
  const Scanned sc = scan(st.rest.data(), st.rest.data() + st.rest.len());
  const parse::Sign sign = st.sign;
  const Bits inf = Bits(F::EXP_MASK) << SIG;

  if (VREL_UNLIKELY(sc.kind != Scanned::Kind::Valid)) {
    if (sc.kind == Scanned::Kind::Invalid) return special_words<T>(sign, st.rest);
    // An all-zero mantissa is zero whatever its exponent says.
    if (sc.kind == Scanned::Kind::Zero || sc.n == 0) return Ok(finish<T>(sign, 0));
    return Ok(finish<T>(sign, inf));
  }
  if (sc.n == 0) return Ok(finish<T>(sign, 0));
  const i64 nw = static_cast<i64>(sc.n < 19 ? sc.n : 19);
  const i64 nq = sc.q + nw;
  if (VREL_UNLIKELY(nq >= L::INF_NQ)) return Ok(finish<T>(sign, inf));
  if (VREL_UNLIKELY(nq <= L::ZERO_NQ)) return Ok(finish<T>(sign, 0));
  const i64 q = sc.q;

  if (!sc.truncated && sc.w <= L::MAX_EXACT_INT) {
    // Both operands exact: one correctly rounded operation.
    if (q >= -L::MAX_EXACT_POW10 && q <= L::MAX_EXACT_POW10) {
      T v = static_cast<T>(sc.w);
      v = q < 0 ? v / F::SHORT_FAST_POW10[-q] : v * F::SHORT_FAST_POW10[q];
      return Ok(finish<T>(sign, F::to_bits(v)));
    }
    // Trailing zeros of the exponent can move into the mantissa while it stays exact.
    if (q > L::MAX_EXACT_POW10 && q <= L::MAX_EXACT_POW10 + 15) {
      u64 m = sc.w;
      i64 e = q;
      while (e > L::MAX_EXACT_POW10 && m <= L::MAX_EXACT_INT / 10) {
        m *= 10;
        --e;
      }
      if (e == L::MAX_EXACT_POW10)
        return Ok(finish<T>(sign, F::to_bits(static_cast<T>(m) * F::SHORT_FAST_POW10[e])));
    }
  }

  const Approx<T> a = wide_product<T>(sc.w, q);
  if (VREL_LIKELY(a.exact)) {
    if (!sc.truncated) return Ok(finish<T>(sign, a.bits));
    // The true mantissa lies between w and w + 1: both ends must round alike.
    const Approx<T> b = wide_product<T>(sc.w + 1, q);
    if (b.exact && b.bits == a.bits) return Ok(finish<T>(sign, a.bits));
  }
  return Ok(finish<T>(sign, exact_slow<T>(sc, a.bits)));
}

}  // namespace

vrel::Result<float, ParseFloatError> dec2flt_f32(Str s) noexcept { return convert<float>(s); }
vrel::Result<double, ParseFloatError> dec2flt_f64(Str s) noexcept { return convert<double>(s); }

}  // namespace dec2flt
}  // namespace vrel::num

using namespace vrel;

fmt::Result fmt::Display<num::ParseFloatError>::fmt(const num::ParseFloatError& e, fmt::Formatter& f) {
  return f.pad(e.description());
}

fmt::Result fmt::Debug<num::FloatErrorKind>::fmt(const num::FloatErrorKind& k, fmt::Formatter& f) {
  return f.write_str(k == num::FloatErrorKind::Empty ? Str("Empty") : Str("Invalid"));
}

fmt::Result fmt::Debug<num::ParseFloatError>::fmt(const num::ParseFloatError& e, fmt::Formatter& f) {
  return f.debug_struct("ParseFloatError").field("kind", e.kind()).finish();
}

fmt::Result fmt::Debug<num::dec2flt::rawfp::Unpacked>::fmt(const num::dec2flt::rawfp::Unpacked& u,
                                                         fmt::Formatter& f) {
  return f.debug_struct("Unpacked").field("sig", u.sig).field("k", u.k).finish();
}

fmt::Result fmt::Debug<num::FpCategory>::fmt(const num::FpCategory& c, fmt::Formatter& f) {
  switch (c) {
    case num::FpCategory::Nan:
      return f.write_str("Nan");
    case num::FpCategory::Infinite:
      return f.write_str("Infinite");
    case num::FpCategory::Zero:
      return f.write_str("Zero");
    case num::FpCategory::Subnormal:
      return f.write_str("Subnormal");
    case num::FpCategory::Normal:
      return f.write_str("Normal");
  }
  return Ok();
}
