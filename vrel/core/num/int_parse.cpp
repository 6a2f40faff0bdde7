#include "vrel/core/num/int_parse.h"

#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

namespace vrel::num {

namespace num_internal {

void radix_out_of_range(u32 radix, const Location& loc) {
  fmt::with_args<"from_str_radix_int: must lie in the range `[2, 36]` - found {}">(
      [&](const fmt::Arguments& a) { panicking::panic_fmt(a, loc); }, radix);
  __builtin_unreachable();
}

namespace {

// How the radix is known: the constant 10, or at run time up to 10 (digits only) or above it
// (digits and letters).
enum class Radix { Ten, UpToTen, Letters };

// The value of byte c as a digit, or something at or above `radix` when it is none. Bytes are
// taken as characters: the bytes of a multi-byte character are never digits.
template <Radix K>
VREL_INLINE u32 digit_value(u8 c, u32 radix) {
  u32 d = static_cast<u32>(c) - '0';  // wraps for bytes below '0'
  if constexpr (K == Radix::Letters) {
    if (d >= 10) {
      // Folding the case maps A-Z onto a-z and nothing else onto that range.
      const u32 l = (static_cast<u32>(c) | 0x20) - 'a';
      d = l < 26 ? l + 10 : radix;
    }
  }
  return d;
}

template <Integer T, Radix K>
Result<T, ParseIntError> parse(Str src, u32 radix) {
  const u8* p = src.as_ptr();
  usize n = src.len();
  if (n == 0) return Err(ParseIntError(IntErrorKind::Empty));

  bool negative = false;
  const u8 first = p[0];
  if (first == '+' || first == '-') {
    // A lone sign has no digits, which is not the same as an empty text.
    if (n == 1) return Err(ParseIntError(IntErrorKind::InvalidDigit));
    if (first == '+') {
      ++p;
      --n;
    } else if constexpr (IntInfo<T>::SIGNED) {
      negative = true;
      ++p;
      --n;
    }
    // An unsigned type keeps the `-` among the digits, where it is an invalid digit.
  }

  const u32 base = K == Radix::Ten ? 10 : radix;
  const T r = static_cast<T>(base);
  T result = 0;
  // Overflow is checked in the type's own width, per step, so the first failing byte decides.
  if (!negative) {
    for (usize i = 0; i < n; ++i) {
      const u32 d = digit_value<K>(p[i], base);
      if (d >= base) return Err(ParseIntError(IntErrorKind::InvalidDigit));
      if (__builtin_mul_overflow(result, r, &result)) return Err(ParseIntError(IntErrorKind::PosOverflow));
      if (__builtin_add_overflow(result, static_cast<T>(d), &result))
        return Err(ParseIntError(IntErrorKind::PosOverflow));
    }
  } else {
    // Downwards, so that the most negative value fits.
    for (usize i = 0; i < n; ++i) {
      const u32 d = digit_value<K>(p[i], base);
      if (d >= base) return Err(ParseIntError(IntErrorKind::InvalidDigit));
      if (__builtin_mul_overflow(result, r, &result)) return Err(ParseIntError(IntErrorKind::NegOverflow));
      if (__builtin_sub_overflow(result, static_cast<T>(d), &result))
        return Err(ParseIntError(IntErrorKind::NegOverflow));
    }
  }
  return Ok(result);
}

}  // namespace

template <Integer T>
Result<T, ParseIntError> parse_radix(Str src, u32 radix) noexcept {
  if (radix == 10) return parse<T, Radix::Ten>(src, 10);
  if (radix < 10) return parse<T, Radix::UpToTen>(src, radix);
  return parse<T, Radix::Letters>(src, radix);
}

template <Integer T>
Result<T, ParseIntError> parse_decimal(Str src) noexcept {
  return parse<T, Radix::Ten>(src, 10);
}

#define VREL_INT_PARSE_INST(T)                                               \
  template Result<T, ParseIntError> parse_radix<T>(Str src, u32 radix) noexcept; \
  template Result<T, ParseIntError> parse_decimal<T>(Str src) noexcept;

VREL_FOR_EACH_INT(VREL_INT_PARSE_INST)

#undef VREL_INT_PARSE_INST

}  // namespace num_internal

}  // namespace vrel::num
