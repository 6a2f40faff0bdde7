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

template <class T>
VREL_NOINLINE Result float_to_exponential_common_shortest(Formatter& f, T v, Sign sign, bool upper) {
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
