// `FromStr`: reading a value from text.
//
//   vrel::Result<vrel::u32, vrel::num::ParseIntError> r = vrel::Str("42").parse<vrel::u32>();
//
// A type that can be parsed specializes `FromStr` with one static operation
// `from_str(Str) -> Result<T, E>` (E is the type's own parse error), beside the type.
#pragma once

#include "vrel/core/str/str.h"

namespace vrel {

template <class T>
struct FromStr;

namespace str {
template <class T>
auto parse(Str s) {
  return FromStr<T>::from_str(s);
}
}  // namespace str

}  // namespace vrel
