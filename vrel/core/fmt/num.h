// Formatting of integers: `Display` and `Debug` for every integer width.
//
//   vrel::fmt::write<"{} {:?}">(sink, -12, vrel::u64{7});
//
// (Provisional: decimal only; the radix and exponent forms come with the integer formatting
// work.)
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::fmt {

#define VREL_FMT_INT_DECL(T)                               \
  template <>                                              \
  struct Display<T> {                                      \
    VREL_API static Result fmt(const T& v, Formatter& f);  \
  };                                                       \
  template <>                                              \
  struct Debug<T> {                                        \
    VREL_API static Result fmt(const T& v, Formatter& f);  \
  };

VREL_FMT_INT_DECL(signed char)
VREL_FMT_INT_DECL(short)
VREL_FMT_INT_DECL(int)
VREL_FMT_INT_DECL(long)
VREL_FMT_INT_DECL(long long)
VREL_FMT_INT_DECL(unsigned char)
VREL_FMT_INT_DECL(unsigned short)
VREL_FMT_INT_DECL(unsigned int)
VREL_FMT_INT_DECL(unsigned long)
VREL_FMT_INT_DECL(unsigned long long)
VREL_FMT_INT_DECL(__int128)
VREL_FMT_INT_DECL(unsigned __int128)

#undef VREL_FMT_INT_DECL

}  // namespace vrel::fmt
