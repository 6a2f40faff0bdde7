#include "vrel/core/fmt/num.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/internal/num.h"
#include "vrel/core/num/formatted.h"
#include "vrel/core/panicking.h"

#include <cstring>

namespace vrel::fmt::fmt_internal {

namespace {

VREL_INLINE Str digits_from(const u8* buf, usize curr, usize end) {
  return Str::from_utf8_unchecked(buf + curr, end - curr);
}

// Hands the digits buf[curr..end) over for writing. Without a width there is nothing to pad,
// and sign, prefix and digits are exactly what `pad_integral` would write, so they go out as
// one write from the buffer, which keeps room for them in front of the digits (HEADROOM bytes).
// A width goes through `pad_integral`.
inline constexpr usize HEADROOM = 3;  // a sign and a two-byte prefix

template <bool PREFIXED>
VREL_INLINE Result emit_integral(Formatter& f, bool is_nonnegative, Str prefix, u8* buf, usize curr, usize end) {
  if (VREL_LIKELY(f.width().is_none())) {
    // (A pointer, not an index: the headroom lies before buf.)
    u8* start = buf + curr;
    if (PREFIXED && f.alternate()) {
      start -= prefix.len();
      std::memcpy(start, prefix.data(), prefix.len());
    }
    if (!is_nonnegative)
      *--start = '-';
    else if (f.sign_plus())
      *--start = '+';
    return f.write_str(Str::from_utf8_unchecked(start, static_cast<usize>(buf + end - start)));
  }
  return f.pad_integral(is_nonnegative, prefix, digits_from(buf, curr, end));
}

// The magnitude of a signed value as a 64-bit unsigned: the two's complement of its
// sign-extended form when negative, which also covers the most negative value of each width.
template <class T>
VREL_INLINE u64 magnitude_u64(T v, bool nonneg) {
  u64 bits = static_cast<u64>(static_cast<i64>(v));
  return nonneg ? bits : ~bits + 1;
}

VREL_INLINE u128 magnitude_u128(i128 v, bool nonneg) {
  u128 bits = static_cast<u128>(v);
  return nonneg ? bits : ~bits + 1;
}

// Upper 128 bits of the 256-bit product a·b.
VREL_INLINE u128 mul_high_u128(u128 a, u128 b) {
  const u128 mask = ~u64(0);
  u128 a_lo = a & mask, a_hi = a >> 64, b_lo = b & mask, b_hi = b >> 64;
  u128 p0 = a_lo * b_lo, p1 = a_lo * b_hi, p2 = a_hi * b_lo, p3 = a_hi * b_hi;
  u128 mid = (p0 >> 64) + (p1 & mask) + (p2 & mask);
  return p3 + (p1 >> 64) + (p2 >> 64) + (mid >> 64);
}

template <class R, class U>
Result fmt_radix(U x, Formatter& f) {
  u8 storage[HEADROOM + RADIX_BUF_LEN];
  u8* const buf = storage + HEADROOM;
  usize curr = RADIX_BUF_LEN;
  // Every base here is a power of two, so the remainder is a mask and the division a shift.
  constexpr u32 shift = R::BASE == 2 ? 1 : R::BASE == 8 ? 3 : 4;
  using D = DisplayInt<U>;
  do {
    buf[--curr] = R::digit(D::to_u8(x & D::from_u8(R::BASE - 1)));
    x >>= shift;
  } while (x != D::zero());
  return emit_integral<true>(f, true, R::PREFIX, buf, curr, RADIX_BUF_LEN);
}

template <class R>
Result fmt_radix_u128(u128 x, Formatter& f) {
  if (static_cast<u64>(x >> 64) == 0) return fmt_radix<R>(static_cast<u64>(x), f);
  return fmt_radix<R>(x, f);
}

// Decimal digit count less one (k in d·10^k), for n >= 1.
template <class U>
usize decimal_exponent(U n) {
  usize k = 0;
  while (n >= 10) {
    n /= 10;
    ++k;
  }
  return k;
}

template <class U>
U pow10(usize e) {
  U p = 1;
  for (usize i = 0; i < e; ++i) p *= 10;
  return p;
}

template <class U>
Result exp_common(U n, bool is_nonnegative, bool upper, Formatter& f) {
  // Trailing decimal zeros only move the exponent.
  usize exponent = 0;
  while (n >= 10 && n % 10 == 0) {
    n /= 10;
    ++exponent;
  }

  usize added_zeros = 0;
  if (Option<usize> precision = f.precision()) {
    const usize p = *precision;
    const usize k = decimal_exponent(n);
    added_zeros = p > k ? p - k : 0;
    const usize dropped = k > p ? k - p : 0;
    if (dropped >= 1) {
      for (usize i = 1; i < dropped; ++i) {
        n /= 10;
        ++exponent;
      }
      // Round half up on the first dropped digit.
      const u32 r = static_cast<u32>(n % 10);
      n /= 10;
      ++exponent;
      if (r >= 5) {
        ++n;
        // 9.99 -> 10.0: keep exactly p + 1 mantissa digits (p < k <= 38, so this fits).
        if (n == pow10<U>(p + 1)) {
          n /= 10;
          ++exponent;
        }
      }
    }
  }

  u8 buf[EXP_MANTISSA_BUF_LEN];
  usize curr = EXP_MANTISSA_BUF_LEN;
  while (n >= 100) {
    curr -= 2;
    put_pair(buf + curr, static_cast<u32>(n % 100));
    n /= 100;
    exponent += 2;
  }
  u32 lead = static_cast<u32>(n);
  if (lead >= 10) {
    buf[--curr] = static_cast<u8>('0' + lead % 10);
    lead /= 10;
    ++exponent;
  }
  // The point only when something follows it: more mantissa digits or added zeros. (Comparing
  // the exponent with the count of trailing zeros says the same without a precision, but not
  // after rounding: 1500 to no fraction digits is 2e3, not "2.e3".)
  if (curr != EXP_MANTISSA_BUF_LEN || added_zeros > 0) buf[--curr] = '.';
  buf[--curr] = static_cast<u8>('0' + lead);

  u8 exp_buf[3];
  exp_buf[0] = upper ? 'E' : 'e';
  usize exp_len;
  if (exponent < 10) {
    exp_buf[1] = static_cast<u8>('0' + exponent);
    exp_len = 2;
  } else {
    put_pair(exp_buf + 1, static_cast<u32>(exponent));
    exp_len = 3;
  }

  const num::Part parts[3] = {
      num::Part::copy(Slice<u8>(buf + curr, EXP_MANTISSA_BUF_LEN - curr)),
      num::Part::zero(added_zeros),
      num::Part::copy(Slice<u8>(exp_buf, exp_len)),
  };
  const Str sign = !is_nonnegative ? Str("-") : f.sign_plus() ? Str("+") : Str("");
  return f.pad_formatted_parts(num::Formatted{sign, Slice<num::Part>(parts)});
}

}  // namespace

void digit_out_of_range(u8 base, u8 x) {
  VREL_PANIC("number not in the range 0..={}: {}", static_cast<u8>(base - 1), x);
}

Div1e19 udiv_1e19(u128 n) noexcept {
  constexpr u64 DIV = 10000000000000000000ULL;
  u128 quot;
  if (n < (u128(1) << 83)) {
    // 10^19 = 2^19 · 5^19, and n / 2^19 fits 64 bits.
    quot = static_cast<u64>(n >> 19) / 19073486328125ULL;
  } else {
    // ⌈2^190 / 10^19⌉: its error stays below one unit of the quotient for every 128-bit n.
    constexpr u128 FACTOR = (u128(8507059173023461586ULL) << 64) | 10779635027931437427ULL;
    quot = mul_high_u128(n, FACTOR) >> 62;
  }
  return Div1e19{quot, static_cast<u64>(n - quot * DIV)};
}

void parse_u64_into(u64 n, u8* buf, usize* curr) {
  if (VREL_UNLIKELY(!(*curr > 19))) panicking::panic("assertion failed: *curr > 19", Location{});
  usize c = *curr;
  if (n >= 10000000000000000ULL) {
    const u64 low = n % 10000000000000000ULL;
    n /= 10000000000000000ULL;
    c -= 16;
    put_pair(buf + c, static_cast<u32>(low / 100000000000000ULL % 100));
    put_pair(buf + c + 2, static_cast<u32>(low / 1000000000000ULL % 100));
    put_pair(buf + c + 4, static_cast<u32>(low / 10000000000ULL % 100));
    put_pair(buf + c + 6, static_cast<u32>(low / 100000000ULL % 100));
    const u32 low8 = static_cast<u32>(low % 100000000ULL);
    put_pair(buf + c + 8, low8 / 1000000 % 100);
    put_pair(buf + c + 10, low8 / 10000 % 100);
    put_pair(buf + c + 12, low8 / 100 % 100);
    put_pair(buf + c + 14, low8 % 100);
  } else if (n >= 100000000ULL) {
    const u32 low8 = static_cast<u32>(n % 100000000ULL);
    n /= 100000000ULL;
    c -= 8;
    put_pair(buf + c, low8 / 1000000 % 100);
    put_pair(buf + c + 2, low8 / 10000 % 100);
    put_pair(buf + c + 4, low8 / 100 % 100);
    put_pair(buf + c + 6, low8 % 100);
  }
  u32 m = static_cast<u32>(n);  // below 10^8 now
  // Four more digits when m >= 10^4, selected like the tail below.
  const bool four = m >= 10000;
  const u32 low4 = m % 10000;
  put_pair(buf + c - 4, low4 / 100);
  put_pair(buf + c - 2, low4 % 100);
  c -= four ? 4 : 0;
  m = four ? m / 10000 : m;
  *curr = write_small(m, buf, c);
}

Result fmt_u64(u64 n, bool is_nonnegative, Formatter& f) {
  u8 storage[HEADROOM + DEC_BUF_LEN];
  u8* const buf = storage + HEADROOM;
  usize curr = DEC_BUF_LEN;
  // Four digits per division while they last, right to left from the end of the buffer. (Here,
  // where the digits are copied out afterwards, this is quicker than counting them first as the
  // in-place writer must.)
  while (n >= 10000) {
    const u32 rem = static_cast<u32>(n % 10000);
    n /= 10000;
    curr -= 4;
    put_pair(buf + curr, rem / 100);
    put_pair(buf + curr + 2, rem % 100);
  }
  curr = write_small(static_cast<u32>(n), buf, curr);
  return emit_integral<false>(f, is_nonnegative, "", buf, curr, DEC_BUF_LEN);
}

Result fmt_u128(u128 n, bool is_nonnegative, Formatter& f) {
  u8 storage[HEADROOM + DEC_BUF_LEN];
  u8* const buf = storage + HEADROOM;
  usize curr = DEC_BUF_LEN;
  const Div1e19 low = udiv_1e19(n);
  parse_u64_into(low.rem, buf, &curr);
  if (low.quot != 0) {
    // The low chunk is exactly 19 digits: zeros up to index 20.
    std::memset(buf + 20, '0', curr - 20);
    curr = 20;
    const Div1e19 mid = udiv_1e19(low.quot);
    parse_u64_into(mid.rem, buf, &curr);
    if (mid.quot != 0) {
      std::memset(buf + 1, '0', curr - 1);
      buf[0] = static_cast<u8>('0' + static_cast<u32>(mid.quot));
      curr = 0;
    }
  }
  return emit_integral<false>(f, is_nonnegative, "", buf, curr, DEC_BUF_LEN);
}

Result exp_u64(u64 n, bool is_nonnegative, bool upper, Formatter& f) {
  return exp_common<u64>(n, is_nonnegative, upper, f);
}
Result exp_u128(u128 n, bool is_nonnegative, bool upper, Formatter& f) {
  return exp_common<u128>(n, is_nonnegative, upper, f);
}

Result fmt_pointer(usize addr, Formatter& f) {
  const Option<usize> old_width = f.width();
  const u32 old_flags = f.flags();
  if (f.alternate()) {
    f.set_flags(f.flags() | (1u << FLAG_SIGN_AWARE_ZERO_PAD));
    // "0x" and one digit per nibble of the machine word.
    if (old_width.is_none()) f.set_width(usize(2 + 2 * sizeof(usize)));
  }
  f.set_flags(f.flags() | (1u << FLAG_ALTERNATE));
  Result r = fmt_radix<LowerHex>(static_cast<u64>(addr), f);
  f.set_width(old_width);
  f.set_flags(old_flags);
  return r;
}

}  // namespace vrel::fmt::fmt_internal

namespace vrel::fmt {

namespace ni = fmt_internal;

namespace {

template <class T>
VREL_INLINE Result display_int(T v, Formatter& f) {
  if constexpr (num::IntInfo<T>::BITS == 128) {
    if constexpr (num::IntInfo<T>::SIGNED) {
      const bool nonneg = v >= 0;
      return ni::fmt_u128(ni::magnitude_u128(v, nonneg), nonneg, f);
    } else {
      return ni::fmt_u128(v, true, f);
    }
  } else if constexpr (num::IntInfo<T>::SIGNED) {
    const bool nonneg = v >= 0;
    return ni::fmt_u64(ni::magnitude_u64(v, nonneg), nonneg, f);
  } else {
    return ni::fmt_u64(static_cast<u64>(v), true, f);
  }
}

template <class T>
VREL_INLINE Result exp_int(T v, bool upper, Formatter& f) {
  if constexpr (num::IntInfo<T>::BITS == 128) {
    if constexpr (num::IntInfo<T>::SIGNED) {
      const bool nonneg = v >= 0;
      return ni::exp_u128(ni::magnitude_u128(v, nonneg), nonneg, upper, f);
    } else {
      return ni::exp_u128(v, true, upper, f);
    }
  } else if constexpr (num::IntInfo<T>::SIGNED) {
    const bool nonneg = v >= 0;
    return ni::exp_u64(ni::magnitude_u64(v, nonneg), nonneg, upper, f);
  } else {
    return ni::exp_u64(static_cast<u64>(v), true, upper, f);
  }
}

// The radix forms work on the bits: the value as the unsigned type of its own width.
template <class R, class T>
VREL_INLINE Result radix_int(T v, Formatter& f) {
  using U = typename num::IntInfo<T>::Unsigned;
  if constexpr (num::IntInfo<T>::BITS == 128) {
    return ni::fmt_radix_u128<R>(ni::DisplayInt<T>::to_u128(v), f);
  } else {
    return ni::fmt_radix<R>(static_cast<u64>(static_cast<U>(v)), f);
  }
}

}  // namespace

#define VREL_FMT_INT_DEF(T)                                                                        \
  Result Display<T>::fmt(const T& v, Formatter& f) { return display_int<T>(v, f); }                \
  Result Debug<T>::fmt(const T& v, Formatter& f) {                                                 \
    if (f.debug_lower_hex()) return radix_int<ni::LowerHex, T>(v, f);                              \
    if (f.debug_upper_hex()) return radix_int<ni::UpperHex, T>(v, f);                              \
    return display_int<T>(v, f);                                                                   \
  }                                                                                                \
  Result Binary<T>::fmt(const T& v, Formatter& f) { return radix_int<ni::Binary, T>(v, f); }       \
  Result Octal<T>::fmt(const T& v, Formatter& f) { return radix_int<ni::Octal, T>(v, f); }         \
  Result LowerHex<T>::fmt(const T& v, Formatter& f) { return radix_int<ni::LowerHex, T>(v, f); }   \
  Result UpperHex<T>::fmt(const T& v, Formatter& f) { return radix_int<ni::UpperHex, T>(v, f); }   \
  Result LowerExp<T>::fmt(const T& v, Formatter& f) { return exp_int<T>(v, false, f); }            \
  Result UpperExp<T>::fmt(const T& v, Formatter& f) { return exp_int<T>(v, true, f); }

VREL_FOR_EACH_INT(VREL_FMT_INT_DEF)

#undef VREL_FMT_INT_DEF

}  // namespace vrel::fmt
