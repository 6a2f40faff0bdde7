// `NonZero<T>`: an integer known not to be zero (`NonZeroU32`, `NonZeroI64`, `NonZeroUsize`, ...).
//
//   vrel::Option<vrel::num::NonZeroU32> n = vrel::num::NonZeroU32::new_(5);   // Some(5); new_(0) is None
//   vrel::Str("0").parse<vrel::num::NonZeroU8>();   // Err(ParseIntError { kind: Zero })
//
// Construction checks the value (`new_`, or `try_from` with `TryFromIntError`); `get` returns
// it. Formatting (every interface the underlying type has, `Debug` included) shows the plain
// number. Parsing reads the underlying type in radix 10 and turns a parsed 0 into the `Zero`
// kind. (`new_` is `new` with the underscore C++ keywords need.)
#pragma once

#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/num/int_convert.h"
#include "vrel/core/num/int_error.h"
#include "vrel/core/num/int_parse.h"
#include "vrel/core/num/int_traits.h"
#include "vrel/core/option.h"
#include "vrel/core/panicking.h"
#include "vrel/core/result.h"
#include "vrel/core/str/from_str.h"
#include "vrel/core/types.h"

#include <compare>

namespace vrel::num {

template <Integer T>
class NonZero {
 public:
  using Int = T;

  // Some(v) unless v is zero.
  static constexpr Option<NonZero> new_(T v) noexcept {
    if (v == 0) return None;
    return Some(NonZero(v));
  }
  // For a value the caller knows to be non-zero (checked in debug builds only).
  static constexpr NonZero new_unchecked(T v) noexcept {
    VREL_DEBUG_ASSERT(v != 0);
    return NonZero(v);
  }
  static constexpr Result<NonZero, TryFromIntError> try_from(T v) noexcept {
    if (v == 0) return Err(TryFromIntError());
    return Ok(NonZero(v));
  }

  constexpr T get() const noexcept { return v_; }

  constexpr bool operator==(const NonZero&) const noexcept = default;
  constexpr auto operator<=>(const NonZero& o) const noexcept { return v_ <=> o.v_; }

 private:
  constexpr explicit NonZero(T v) noexcept : v_(v) {}
  T v_;
};

using NonZeroU8 = NonZero<u8>;
using NonZeroU16 = NonZero<u16>;
using NonZeroU32 = NonZero<u32>;
using NonZeroU64 = NonZero<u64>;
using NonZeroU128 = NonZero<u128>;
using NonZeroUsize = NonZero<usize>;
using NonZeroI8 = NonZero<i8>;
using NonZeroI16 = NonZero<i16>;
using NonZeroI32 = NonZero<i32>;
using NonZeroI64 = NonZero<i64>;
using NonZeroI128 = NonZero<i128>;
using NonZeroIsize = NonZero<isize>;

static_assert(sizeof(NonZeroU32) == 4);

}  // namespace vrel::num

namespace vrel {
template <num::Integer T>
struct FromStr<num::NonZero<T>> {
  using Err = num::ParseIntError;
  static Result<num::NonZero<T>, num::ParseIntError> from_str(Str s) noexcept {
    Result<T, num::ParseIntError> r = num::num_internal::parse_decimal<T>(s);
    if (r.is_err()) return vrel::Err(std::move(r).unwrap_err());
    const T v = std::move(r).unwrap();
    if (v == 0) return vrel::Err(num::ParseIntError(num::IntErrorKind::Zero));
    return Ok(num::NonZero<T>::new_unchecked(v));
  }
};
}  // namespace vrel

namespace vrel::fmt {
#define VREL_NONZERO_FMT(TRAIT)                                                                  \
  template <num::Integer T>                                                                      \
  struct TRAIT<num::NonZero<T>> {                                                                \
    static Result fmt(const num::NonZero<T>& v, Formatter& f) { return TRAIT<T>::fmt(v.get(), f); } \
  };
VREL_NONZERO_FMT(Display)
VREL_NONZERO_FMT(Debug)
VREL_NONZERO_FMT(Binary)
VREL_NONZERO_FMT(Octal)
VREL_NONZERO_FMT(LowerHex)
VREL_NONZERO_FMT(UpperHex)
VREL_NONZERO_FMT(LowerExp)
VREL_NONZERO_FMT(UpperExp)
#undef VREL_NONZERO_FMT
}  // namespace vrel::fmt
