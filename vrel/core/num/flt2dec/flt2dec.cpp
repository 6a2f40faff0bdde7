/*
 * Exported entry points for laying out floats as text. Each wrapper forwards to its inline body in
 * flt2dec_impl.h, and the templates are instantiated here for the two supported float types. Those
 * bodies decode the value, pick the sign, let the strategy passed in fill `buf` with digits, and
 * describe the text as parts that refer to that buffer. `round_up` works the other way round: a
 * digit strategy calls it to carry a final rounding step back through its digits.
 */
#include "vrel/core/num/flt2dec/flt2dec.h"

#include "vrel/core/num/flt2dec/flt2dec_impl.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/num/float_assert.h"

namespace vrel::num::flt2dec {

Option<u8> round_up(SliceMut<u8> d) noexcept {
  usize n = d.len();
  // Scans back over trailing nines, so i ends one past the last other digit: 2 for "1299", 0 for
  // "99" and for an empty slice.
  usize i = n;
  while (i > 0 && d.get_unchecked(i - 1) == '9') --i;
  if (i > 0) {
    // d[i-1] is the last digit that is not a nine: bump it, the nines after it wrap to zero.
    d.get_unchecked(i - 1) += 1;
    for (usize j = i; j < n; ++j) d.get_unchecked(j) = '0';
    return None;
  }
  // The slice cannot grow here: "99" becomes "10" and the caller must append the returned '0' and
  // raise its exponent, as 0.99 goes to 0.100 * 10^1.
  if (n > 0) {
    // 99..9 becomes 100..0 and one more zero digit is owed.
    d.get_unchecked(0) = '1';
    for (usize j = 1; j < n; ++j) d.get_unchecked(j) = '0';
    return u8('0');
  }
  // With no digits, the carry is the whole result. Dragon's exact mode gets here when its limit
  // leaves no digit but the rest rounds up.
  return u8('1');
}

Slice<Part> digits_to_dec_str(Slice<u8> buf, i16 exp, usize frac_digits, SliceMut<Part> parts) {
  return flt2dec_internal::dec_str(buf, exp, frac_digits, parts);
}
Slice<Part> digits_to_exp_str(Slice<u8> buf, i16 exp, usize min_ndigits, bool upper, SliceMut<Part> parts) {
  return flt2dec_internal::exp_str(buf, exp, min_ndigits, upper, parts);
}

template <class T>
Formatted to_shortest_str(ShortestFn format_shortest, T v, Sign sign, usize frac_digits, SliceMut<u8> buf,
                          SliceMut<Part> parts) {
  return flt2dec_internal::to_shortest_str_impl(format_shortest, v, sign, frac_digits, buf, parts);
}
template <class T>
Formatted to_shortest_exp_str(ShortestFn format_shortest, T v, Sign sign, DecBounds dec_bounds, bool upper,
                              SliceMut<u8> buf, SliceMut<Part> parts) {
  return flt2dec_internal::to_shortest_exp_str_impl(format_shortest, v, sign, dec_bounds, upper, buf, parts);
}
template <class T>
Formatted to_exact_exp_str(ExactFn format_exact, T v, Sign sign, usize ndigits, bool upper, SliceMut<u8> buf,
                           SliceMut<Part> parts) {
  return flt2dec_internal::to_exact_exp_str_impl(format_exact, v, sign, ndigits, upper, buf, parts);
}
template <class T>
Formatted to_exact_fixed_str(ExactFn format_exact, T v, Sign sign, usize frac_digits, SliceMut<u8> buf,
                             SliceMut<Part> parts) {
  return flt2dec_internal::to_exact_fixed_str_impl(format_exact, v, sign, frac_digits, buf, parts);
}

// These pair with the `extern template` lines in the header. Another float type needs both, and a
// `DecodableFloat` specialisation.
template Formatted to_shortest_str<float>(ShortestFn, float, Sign, usize, SliceMut<u8>, SliceMut<Part>);
template Formatted to_shortest_str<double>(ShortestFn, double, Sign, usize, SliceMut<u8>, SliceMut<Part>);
template Formatted to_shortest_exp_str<float>(ShortestFn, float, Sign, DecBounds, bool, SliceMut<u8>, SliceMut<Part>);
template Formatted to_shortest_exp_str<double>(ShortestFn, double, Sign, DecBounds, bool, SliceMut<u8>, SliceMut<Part>);
template Formatted to_exact_exp_str<float>(ExactFn, float, Sign, usize, bool, SliceMut<u8>, SliceMut<Part>);
template Formatted to_exact_exp_str<double>(ExactFn, double, Sign, usize, bool, SliceMut<u8>, SliceMut<Part>);
template Formatted to_exact_fixed_str<float>(ExactFn, float, Sign, usize, SliceMut<u8>, SliceMut<Part>);
template Formatted to_exact_fixed_str<double>(ExactFn, double, Sign, usize, SliceMut<u8>, SliceMut<Part>);

}  // namespace vrel::num::flt2dec

using namespace vrel;
using namespace vrel::num::flt2dec;

fmt::Result fmt::Debug<Sign>::fmt(const Sign& s, fmt::Formatter& f) {
  switch (s) {
    case Sign::Minus:
      return f.write_str("Minus");
    case Sign::MinusRaw:
      return f.write_str("MinusRaw");
    case Sign::MinusPlus:
      return f.write_str("MinusPlus");
    case Sign::MinusPlusRaw:
      return f.write_str("MinusPlusRaw");
  }
  return Ok();
}
