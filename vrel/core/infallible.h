// `Infallible`: the type of a value that cannot exist, for the error side of an operation that
// cannot fail.
//
//   vrel::Result<vrel::u32, vrel::Infallible> r = vrel::Ok(7u);   // never an `Err`
//
// It has no values: nothing can construct one, so code that holds one is unreachable, and its
// `Display` and `Debug` can never be called. Every comparison of two (impossible) values is
// "equal".
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/result.h"

#include <compare>

namespace vrel {

class Infallible {
 public:
  Infallible() = delete;
  constexpr bool operator==(const Infallible&) const noexcept { return true; }
  constexpr std::strong_ordering operator<=>(const Infallible&) const noexcept { return std::strong_ordering::equal; }
};

template <>
struct fmt::Display<Infallible> {
  [[noreturn]] static fmt::Result fmt(const Infallible&, fmt::Formatter&) { __builtin_unreachable(); }
};
template <>
struct fmt::Debug<Infallible> {
  [[noreturn]] static fmt::Result fmt(const Infallible&, fmt::Formatter&) { __builtin_unreachable(); }
};

}  // namespace vrel
