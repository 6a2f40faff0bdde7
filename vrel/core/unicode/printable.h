// Whether a character is shown as itself by `Debug` escaping or written as \u{...}.
//
//   vrel::unicode::printable::is_printable(U'A');        // true
//   vrel::unicode::printable::is_printable(U'\u200B');   // false (a format character)
//
// A character is printable unless its general category is Cc, Cf, Cs, Co, Cn, Zl, Zp or Zs;
// the space U+0020 is printable. Values above U+10FFFF are not. Pure and allocation-free.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

namespace vrel::unicode::printable {

// One group of singleton table entries: the high byte they share and how many low bytes
// follow for it in the singleton-lower list.
struct Singleton {
  u8 upper;
  u8 count;
};

VREL_API bool is_printable(char32_t c) noexcept;

// The table walker behind `is_printable` for one plane: `x` is the low 16 bits of the
// character; `singleton_uppers` and `singleton_lowers` list isolated non-printable characters;
// `normal` holds alternating printable / non-printable run lengths, printable first, each one
// byte when below 0x80, else two bytes ((first & 0x7F) << 8 | second). Tables that do not hold
// together (a count or a two-byte length running past the end) panic with the index message.
VREL_API bool check(u16 x, Slice<Singleton> singleton_uppers, Slice<u8> singleton_lowers, Slice<u8> normal);

}  // namespace vrel::unicode::printable
