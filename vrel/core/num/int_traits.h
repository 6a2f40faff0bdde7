// `IntInfo<T>`: what the library knows about each built-in integer type: its width, whether it
// is signed, its limits and its unsigned and signed counterparts.
//
//   static_assert(vrel::num::IntInfo<vrel::i8>::MIN == -128);
//   template <vrel::num::Integer T> T clamp_to(vrel::i128 v);
//
// Defined for exactly the integer types of the language, which on this host are the C++ types
// signed/unsigned char, short, int, long, long long and __int128 (`long` and `long long` are
// both 64 bits wide). `char`, `bool` and the character types are not integers here. The table is
// written out by hand: the standard traits leave the 128-bit types out in strict C++ mode.
#pragma once

#include "vrel/core/types.h"

namespace vrel::num {

template <class T>
struct IntInfo;

#define VREL_INT_INFO(T, U, S, IS_SIGNED, NBITS)                                              \
  template <>                                                                                 \
  struct IntInfo<T> {                                                                         \
    using Self = T;                                                                           \
    using Unsigned = U;                                                                       \
    using Signed = S;                                                                         \
    static constexpr bool SIGNED = IS_SIGNED;                                                 \
    static constexpr u32 BITS = NBITS;                                                        \
    static constexpr Self MAX =                                                               \
        IS_SIGNED ? static_cast<Self>(static_cast<Unsigned>(~Unsigned(0)) >> 1) : static_cast<Self>(~Unsigned(0)); \
    static constexpr Self MIN = IS_SIGNED ? static_cast<Self>(-MAX - 1) : Self(0);            \
  };

VREL_INT_INFO(signed char, unsigned char, signed char, true, 8)
VREL_INT_INFO(short, unsigned short, short, true, 16)
VREL_INT_INFO(int, unsigned int, int, true, 32)
VREL_INT_INFO(long, unsigned long, long, true, 64)
VREL_INT_INFO(long long, unsigned long long, long long, true, 64)
VREL_INT_INFO(__int128, unsigned __int128, __int128, true, 128)
VREL_INT_INFO(unsigned char, unsigned char, signed char, false, 8)
VREL_INT_INFO(unsigned short, unsigned short, short, false, 16)
VREL_INT_INFO(unsigned int, unsigned int, int, false, 32)
VREL_INT_INFO(unsigned long, unsigned long, long, false, 64)
VREL_INT_INFO(unsigned long long, unsigned long long, long long, false, 64)
VREL_INT_INFO(unsigned __int128, unsigned __int128, __int128, false, 128)

#undef VREL_INT_INFO

// One of the language's integer types (cv-unqualified).
template <class T>
concept Integer = requires { IntInfo<T>::BITS; };

// Applies `X(T)` to every integer type, for the per-type declarations and definitions.
#define VREL_FOR_EACH_INT(X) \
  X(signed char)             \
  X(short)                   \
  X(int)                     \
  X(long)                    \
  X(long long)               \
  X(__int128)                \
  X(unsigned char)           \
  X(unsigned short)          \
  X(unsigned int)            \
  X(unsigned long)           \
  X(unsigned long long)      \
  X(unsigned __int128)

}  // namespace vrel::num
