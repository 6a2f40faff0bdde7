// Formatting of `float` and `double` (the language's f32 and f64): `Display`, `Debug`,
// `LowerExp` and `UpperExp`.
//
//   vrel::fmt::write<"{} {:?} {:.2} {:e}">(sink, 0.1, 1.0, 2.5, 1234.5);   // 0.1 1.0 2.50 1.2345e3
//
// Without a precision the output is the shortest text that reads back as the same value;
// with one it is the exactly rounded decimal, ties to even, except that a tie with no digit
// before it rounds up (0.5 with precision 0 is 1). `Display` and `Debug` never
// switch to exponent notation; `Debug` always shows a fraction digit and the sign of -0.0.
// NaN is "NaN" (never signed) and infinities are "inf". Nothing allocates; an exact
// rendering keeps a 1 KiB digit buffer on the stack for the duration of the call.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/num/flt2dec/flt2dec.h"
#include "vrel/core/types.h"

namespace vrel::fmt {

namespace fmt_internal {
// The workers: each owns its digit buffer and parts and ends in `pad_formatted_parts`.
template <class T>
VREL_API Result float_to_decimal_common_exact(Formatter& f, T v, num::flt2dec::Sign sign, usize frac_digits);
template <class T>
VREL_API Result float_to_decimal_common_shortest(Formatter& f, T v, num::flt2dec::Sign sign, usize min_frac_digits);
template <class T>
VREL_API Result float_to_exponential_common_exact(Formatter& f, T v, num::flt2dec::Sign sign, usize ndigits,
                                                  bool upper);
template <class T>
VREL_API Result float_to_exponential_common_shortest(Formatter& f, T v, num::flt2dec::Sign sign, bool upper);
}  // namespace fmt_internal

#define VREL_FMT_FLOAT_DECL(T)                            \
  template <>                                             \
  struct Display<T> {                                     \
    VREL_API static Result fmt(const T& v, Formatter& f); \
  };                                                      \
  template <>                                             \
  struct Debug<T> {                                       \
    VREL_API static Result fmt(const T& v, Formatter& f); \
  };                                                      \
  template <>                                             \
  struct LowerExp<T> {                                    \
    VREL_API static Result fmt(const T& v, Formatter& f); \
  };                                                      \
  template <>                                             \
  struct UpperExp<T> {                                    \
    VREL_API static Result fmt(const T& v, Formatter& f); \
  };

VREL_FMT_FLOAT_DECL(float)
VREL_FMT_FLOAT_DECL(double)

#undef VREL_FMT_FLOAT_DECL

}  // namespace vrel::fmt
