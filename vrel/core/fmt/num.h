// Integer and address rendering: `Display`, `Debug`, `Binary`, `Octal`, `LowerHex`,
// `UpperHex`, `LowerExp` and `UpperExp` of every integer type, and `Pointer`/`Debug` of raw
// pointers.
//
//   vrel::fmt::write<"{} {:#x} {:08b} {:.2e}">(sink, -12, 255u, 5u, 1234);   // -12 0xff 00000101 1.23e3
//   vrel::fmt::write<"{:p} {:#p}">(sink, ptr, ptr);                           // 0x1f 0x000000000000001f
//
// Decimal is signed; the radix forms show the bits of the value (two's complement for negative
// values, so they never carry a `-`) and write their prefix ("0b", "0o", "0x") only under `#`.
// `Debug` is decimal unless the formatter asks for hexadecimal (`{:x?}`, `{:X?}`). The exponent
// forms drop trailing zeros, honour a precision (rounding half up on the first dropped digit)
// and pad like floats: `{:+010e}` puts zeros after the sign. `Pointer` is lower-case hexadecimal
// with "0x" always; `#` zero-pads it to the full 16 digits. Nothing allocates; the only failure
// is the sink's.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/num/int_traits.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"

namespace vrel::fmt {

#define VREL_FMT_INT_TRAIT(TRAIT, T)                      \
  template <>                                             \
  struct TRAIT<T> {                                       \
    VREL_API static Result fmt(const T& v, Formatter& f); \
  };
#define VREL_FMT_INT_DECL(T)         \
  VREL_FMT_INT_TRAIT(Display, T)     \
  VREL_FMT_INT_TRAIT(Debug, T)       \
  VREL_FMT_INT_TRAIT(Binary, T)      \
  VREL_FMT_INT_TRAIT(Octal, T)       \
  VREL_FMT_INT_TRAIT(LowerHex, T)    \
  VREL_FMT_INT_TRAIT(UpperHex, T)    \
  VREL_FMT_INT_TRAIT(LowerExp, T)    \
  VREL_FMT_INT_TRAIT(UpperExp, T)

VREL_FOR_EACH_INT(VREL_FMT_INT_DECL)

#undef VREL_FMT_INT_DECL
#undef VREL_FMT_INT_TRAIT

namespace fmt_internal {
// The rendering of an address shared by every pointer type.
VREL_API Result fmt_pointer(usize addr, Formatter& f);
}  // namespace fmt_internal

// Raw pointers (object and function pointers alike) render their address.
template <class T>
struct Pointer<T*> {
  static Result fmt(T* const& p, Formatter& f) { return fmt_internal::fmt_pointer(reinterpret_cast<usize>(p), f); }
};
template <class T>
struct Debug<T*> {
  static Result fmt(T* const& p, Formatter& f) { return fmt_internal::fmt_pointer(reinterpret_cast<usize>(p), f); }
};

}  // namespace vrel::fmt
