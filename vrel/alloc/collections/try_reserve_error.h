// `TryReserveError`: why a fallible reservation (`Vec::try_reserve`, `String::try_reserve`, ...)
// failed. The buffer is left exactly as it was.
//
//   if (auto r = v.try_reserve(n); r.is_err()) report(r.unwrap_err_unchecked());
//   // "memory allocation failed because the computed capacity exceeded the collection's maximum"
//
// Two kinds: `CapacityOverflow` (the element count or byte size does not fit in a machine
// word) and `AllocError` (the allocator refused; `layout()` is the request it refused).
// Representation: the (size, alignment) pair of the refused layout; alignment 0, which no real
// layout has, means `CapacityOverflow`.
#pragma once

#include "vrel/core/alloc/layout.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::collections {

class TryReserveError {
 public:
  enum class Kind : u8 { CapacityOverflow, AllocError };

  static constexpr TryReserveError capacity_overflow() noexcept { return TryReserveError(0, 0); }
  static constexpr TryReserveError alloc_error(alloc::Layout layout) noexcept {
    return TryReserveError(layout.size(), layout.align());
  }

  constexpr Kind kind() const noexcept { return align_ == 0 ? Kind::CapacityOverflow : Kind::AllocError; }
  constexpr bool is_capacity_overflow() const noexcept { return align_ == 0; }
  // The refused request (only for `AllocError`).
  constexpr alloc::Layout layout() const noexcept { return alloc::Layout::from_size_align_unchecked(size_, align_); }

  constexpr bool operator==(const TryReserveError&) const = default;

 private:
  constexpr TryReserveError(usize size, usize align) noexcept : size_(size), align_(align) {}
  usize size_;
  usize align_;
};

static_assert(sizeof(TryReserveError) == 16);

}  // namespace vrel::collections

namespace vrel {
using collections::TryReserveError;
}

namespace vrel::fmt {
// "memory allocation failed" + " because the computed capacity exceeded the collection's
// maximum" or " because the memory allocator returned a error".
template <>
struct Display<collections::TryReserveError> {
  VREL_API static Result fmt(const collections::TryReserveError& e, Formatter& f);
};
// CapacityOverflow, or AllocError { layout: Layout { .. }, non_exhaustive: () }.
template <>
struct Debug<collections::TryReserveError> {
  VREL_API static Result fmt(const collections::TryReserveError& e, Formatter& f);
};
}  // namespace vrel::fmt
