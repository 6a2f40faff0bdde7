// The formatting interfaces and the shape of a formatting function.
//
//   template <> struct vrel::fmt::Display<Point> {
//     static vrel::fmt::Result fmt(const Point& p, vrel::fmt::Formatter& f);
//   };
//
// Each interface is a class template specialized per type, beside the type, with one static
// operation `fmt(value, formatter)`. A type that has no specialization does not implement the
// interface; the format front turns such a use into a compile error. `FmtFn` is the type-erased
// form that argument entries carry: (pointer to the value, formatter) -> result.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <type_traits>

namespace vrel {

template <class T, class E>
class Result;

namespace fmt {

class Formatter;
class Write;
class Arguments;

// The one formatting error: the sink refused text or a formatting function failed. It carries
// no cause.
struct Error {
  constexpr bool operator==(const Error&) const = default;
};

using Result = vrel::Result<Unit, Error>;
using FmtFn = Result (*)(const void* value, Formatter& f);

template <class T> struct Display;
template <class T> struct Debug;
template <class T> struct Octal;
template <class T> struct Binary;
template <class T> struct LowerHex;
template <class T> struct UpperHex;
template <class T> struct LowerExp;
template <class T> struct UpperExp;
template <class T> struct Pointer;

template <template <class> class Trait, class T>
concept Implements = requires(const T& v, Formatter& f) {
  { Trait<T>::fmt(v, f) };
};

// The type-erased formatting function of `T` under `Trait`. (The return type is spelled
// through `T` so that `Result`, still incomplete here, is needed only where it is used.)
template <template <class> class Trait, class T>
std::conditional_t<true, Result, T> erased(const void* value, Formatter& f) {
  return Trait<T>::fmt(*static_cast<const T*>(value), f);
}

}  // namespace fmt
}  // namespace vrel
