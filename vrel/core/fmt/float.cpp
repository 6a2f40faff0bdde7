#include "vrel/core/fmt/float.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/num/flt2dec/flt2dec_impl.h"
#include "vrel/core/num/flt2dec/strategy/grisu_impl.h"

namespace vrel::fmt {

namespace fmt_internal {

using num::Formatted;
using num::Part;
using num::flt2dec::Sign;
namespace flt2dec = num::flt2dec;
namespace fi = num::flt2dec::flt2dec_internal;
namespace gi = num::flt2dec::strategy::grisu::grisu_internal;

// The strategies, inlined into the layout (the exported ones go through a pointer).
constexpr auto SHORTEST = [](const num::flt2dec::Decoded& d, SliceMut<u8> buf) { return gi::shortest(d, buf); };
constexpr auto EXACT = [](const num::flt2dec::Decoded& d, SliceMut<u8> buf, i16 limit) {
  return gi::exact(d, buf, limit);
};

// Each worker is out of line so that only the one in use reserves its stack: 17 digit bytes
// for the shortest forms, 1024 for the exact ones.
template <class T>
VREL_NOINLINE Result float_to_decimal_common_exact(Formatter& f, T v, Sign sign, usize frac_digits) {
  u8 buf[flt2dec::EXACT_BUF_LEN];
  flt2dec::PartsBuf<4> parts;
  Formatted out = fi::to_exact_fixed_str_impl(EXACT, v, sign, frac_digits, buf, parts.slice());
  return f.pad_formatted_parts(out);
}

template <class T>
VREL_NOINLINE Result float_to_decimal_common_shortest(Formatter& f, T v, Sign sign, usize min_frac_digits) {
  u8 buf[flt2dec::MAX_SIG_DIGITS];
  flt2dec::PartsBuf<4> parts;
  Formatted out = fi::to_shortest_str_impl(SHORTEST, v, sign, min_frac_digits, buf, parts.slice());
  return f.pad_formatted_parts(out);
}

template <class T>
VREL_NOINLINE Result float_to_exponential_common_exact(Formatter& f, T v, Sign sign, usize ndigits, bool upper) {
  u8 buf[flt2dec::EXACT_BUF_LEN];
  flt2dec::PartsBuf<6> parts;
  Formatted out = fi::to_exact_exp_str_impl(EXACT, v, sign, ndigits, upper, buf, parts.slice());
  return f.pad_formatted_parts(out);
}

// The decimal exponents of shortest renderings as text, left-aligned in four bytes with the
// digit count in the top byte: 7 is "7", 308 is "308".
struct ExponentTexts {
  u32 entry[1000] = {};
  constexpr ExponentTexts() {
    for (u32 x = 0; x < 1000; ++x) {
      const u32 n = x >= 100 ? 3 : x >= 10 ? 2 : 1;
      u32 packed = n << 24;
      u32 rest = x;
      for (u32 i = n; i-- > 0;) {
        packed |= ('0' + rest % 10) << (8 * i);
        rest /= 10;
      }
      entry[x] = packed;
    }
  }
};
inline constexpr ExponentTexts EXPONENT_TEXTS{};

// `{:e}` of a finite non-zero value when no width is set: the digits are generated in place
// inside the text, which reaches the sink in one write. The text is the one the parts of
// `digits_to_exp_str` spell (d1, "." and the other digits when there are any, "e" or "e-", the
// exponent), without the parts in between.
VREL_INLINE Result write_shortest_exp_unpadded(Formatter& f, const flt2dec::Decoded& d, Str sign, bool upper) {
  u8 out[32];
  const usize s = sign.len();  // 0 or 1
  out[0] = s != 0 ? sign.byte(0) : u8(0);
  // The digits land one place to the right; the first moves left to make room for the point.
  const flt2dec::Digits digits = SHORTEST(d, SliceMut<u8>(out + s + 1, flt2dec::MAX_SIG_DIGITS));
  out[s] = out[s + 1];
  out[s + 1] = '.';
  usize p = s + 1 + (digits.len > 1 ? digits.len : 0);
  i32 x = static_cast<i32>(digits.exp) - 1;
  const bool negative = x < 0;
  x = negative ? -x : x;
  out[p] = upper ? 'E' : 'e';
  out[p + 1] = '-';
  p += negative ? 2 : 1;
  // A shortest exponent of an f32 or f64 is at most 324 in size.
  VREL_DEBUG_ASSERT(x < 1000);
  const u32 packed = EXPONENT_TEXTS.entry[x];
  out[p] = static_cast<u8>(packed);
  out[p + 1] = static_cast<u8>(packed >> 8);
  out[p + 2] = static_cast<u8>(packed >> 16);
  p += packed >> 24;
  return f.sink().write_str(Str::from_utf8_unchecked(out, p));
}

template <class T>
VREL_NOINLINE Result float_to_exponential_common_shortest(Formatter& f, T v, Sign sign, bool upper) {
  if (VREL_LIKELY(f.width().is_none())) {
    const flt2dec::DecodeResult dr = flt2dec::decode(v);
    if (VREL_LIKELY(dr.full.kind == flt2dec::FullDecoded::Kind::Finite))
      return write_shortest_exp_unpadded(f, dr.full.finite, flt2dec::determine_sign(sign, dr.full, dr.negative),
                                         upper);
  }
  u8 buf[flt2dec::MAX_SIG_DIGITS];
  flt2dec::PartsBuf<6> parts;
  Formatted out = fi::to_shortest_exp_str_impl(SHORTEST, v, sign, flt2dec::DecBounds{0, 0}, upper, buf,
                                               parts.slice());
  return f.pad_formatted_parts(out);
}

template Result float_to_decimal_common_exact<float>(Formatter&, float, Sign, usize);
template Result float_to_decimal_common_exact<double>(Formatter&, double, Sign, usize);
template Result float_to_decimal_common_shortest<float>(Formatter&, float, Sign, usize);
template Result float_to_decimal_common_shortest<double>(Formatter&, double, Sign, usize);
template Result float_to_exponential_common_exact<float>(Formatter&, float, Sign, usize, bool);
template Result float_to_exponential_common_exact<double>(Formatter&, double, Sign, usize, bool);
template Result float_to_exponential_common_shortest<float>(Formatter&, float, Sign, bool);
template Result float_to_exponential_common_shortest<double>(Formatter&, double, Sign, bool);

namespace {

template <class T>
Result display(const T& v, Formatter& f) {
  const Sign sign = f.sign_plus() ? Sign::MinusPlus : Sign::Minus;
  if (Option<usize> p = f.precision()) return float_to_decimal_common_exact(f, v, sign, *p);
  return float_to_decimal_common_shortest(f, v, sign, 0);
}

template <class T>
Result debug(const T& v, Formatter& f) {
  const Sign sign = f.sign_plus() ? Sign::MinusPlusRaw : Sign::MinusRaw;
  if (Option<usize> p = f.precision()) return float_to_decimal_common_exact(f, v, sign, *p);
  return float_to_decimal_common_shortest(f, v, sign, 1);
}

template <class T>
Result exponent(const T& v, Formatter& f, bool upper) {
  const Sign sign = f.sign_plus() ? Sign::MinusPlus : Sign::Minus;
  if (Option<usize> p = f.precision()) {
    // p fraction digits are p + 1 significant ones; the largest word has no successor, and
    // writing that many digits could never finish anyway.
    if (VREL_UNLIKELY(*p == static_cast<usize>(-1))) return Err(Error{});
    return float_to_exponential_common_exact(f, v, sign, *p + 1, upper);
  }
  return float_to_exponential_common_shortest(f, v, sign, upper);
}

}  // namespace
}  // namespace fmt_internal

#define VREL_FMT_FLOAT_DEF(T)                                                                                   \
  Result Display<T>::fmt(const T& v, Formatter& f) { return fmt_internal::display(v, f); }                  \
  Result Debug<T>::fmt(const T& v, Formatter& f) { return fmt_internal::debug(v, f); }                      \
  Result LowerExp<T>::fmt(const T& v, Formatter& f) { return fmt_internal::exponent(v, f, false); }         \
  Result UpperExp<T>::fmt(const T& v, Formatter& f) { return fmt_internal::exponent(v, f, true); }

VREL_FMT_FLOAT_DEF(float)
VREL_FMT_FLOAT_DEF(double)

#undef VREL_FMT_FLOAT_DEF

}  // namespace vrel::fmt
