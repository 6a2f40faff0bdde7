// `Layout`: the size and alignment of one allocation request, and the two small error types of
// allocation (`LayoutError`, `AllocError`).
//
//   vrel::alloc::Layout l = vrel::alloc::Layout::of<u64>();          // size 8, align 8
//   auto r = vrel::alloc::Layout::from_size_align(24, 8);            // Ok(Layout { size_: 24, align_: 8 })
//
// The alignment is always a nonzero power of two. `from_size_align` also refuses sizes that,
// rounded up to the alignment, would exceed the largest signed machine word, so that every
// byte of a block stays addressable by pointer differences; the `_unchecked` constructor trusts
// its caller. A `Layout` is two machine words (size, then alignment) and crosses the allocation
// entry points as that pair.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"

#include <limits>

namespace vrel::alloc {

// The failure of `Layout::from_size_align`. Display: "invalid parameters to
// Layout::from_size_align"; Debug: LayoutError { private: () }.
struct LayoutError {
  constexpr bool operator==(const LayoutError&) const = default;
};

// The failure of an allocator call that reports failure instead of aborting. Display: "memory
// allocation failed"; Debug: AllocError.
struct AllocError {
  constexpr bool operator==(const AllocError&) const = default;
};

class Layout {
 public:
  // A size and a power-of-two alignment; LayoutError when the alignment is not a power of two
  // or the size, rounded up to it, exceeds isize::MAX.
  static constexpr Result<Layout, LayoutError> from_size_align(usize size, usize align) noexcept {
    if (!is_valid_align(align) || size > MAX_SIZE - (align - 1)) return Err(LayoutError{});
    return Ok(Layout(size, align));
  }
  // The caller guarantees what `from_size_align` would check.
  static constexpr Layout from_size_align_unchecked(usize size, usize align) noexcept { return Layout(size, align); }

  template <class T>
  static constexpr Layout of() noexcept {
    return Layout(sizeof(T), alignof(T));
  }
  // `n` elements of `T` laid out contiguously; LayoutError when the size does not fit.
  template <class T>
  static constexpr Result<Layout, LayoutError> array(usize n) noexcept {
    usize bytes;
    if (__builtin_mul_overflow(n, sizeof(T), &bytes)) return Err(LayoutError{});
    return from_size_align(bytes, alignof(T));
  }

  constexpr usize size() const noexcept { return size_; }
  constexpr usize align() const noexcept { return align_; }

  // The non-null address a zero-size block of this alignment stands at.
  template <class T = u8>
  T* dangling() const noexcept {
    return reinterpret_cast<T*>(align_);
  }

  // Bytes to add after `size()` to reach a multiple of `align`, a power of two.
  constexpr usize padding_needed_for(usize align) const noexcept {
    return ((size_ + align - 1) & ~(align - 1)) - size_;
  }
  // This layout with its size rounded up to its alignment (the stride of an array of it).
  constexpr Layout pad_to_align() const noexcept { return Layout(size_ + padding_needed_for(align_), align_); }
  // The same size with at least alignment `align`.
  constexpr Result<Layout, LayoutError> align_to(usize align) const noexcept {
    return from_size_align(size_, align > align_ ? align : align_);
  }
  // A record of this followed by `next`: the combined layout and the offset of `next`.
  struct Extended;
  constexpr Result<Extended, LayoutError> extend(Layout next) const noexcept;

  constexpr bool operator==(const Layout&) const = default;

 private:
  static constexpr usize MAX_SIZE = static_cast<usize>(std::numeric_limits<isize>::max());
  static constexpr bool is_valid_align(usize a) noexcept { return a != 0 && (a & (a - 1)) == 0; }
  constexpr Layout(usize size, usize align) noexcept : size_(size), align_(align) {}

  usize size_;
  usize align_;
};

struct Layout::Extended {
  Layout layout;
  usize offset;
};

constexpr Result<Layout::Extended, LayoutError> Layout::extend(Layout next) const noexcept {
  usize align = next.align_ > align_ ? next.align_ : align_;
  usize offset = size_ + padding_needed_for(next.align_);
  usize size;
  if (offset < size_ || __builtin_add_overflow(offset, next.size_, &size)) return Err(LayoutError{});
  auto l = from_size_align(size, align);
  if (l.is_err()) return Err(LayoutError{});
  return Ok(Extended{l.unwrap_unchecked(), offset});
}

static_assert(sizeof(Layout) == 16 && alignof(Layout) == 8);

}  // namespace vrel::alloc

namespace vrel::fmt {
template <>
struct Debug<alloc::Layout> {
  VREL_API static Result fmt(const alloc::Layout& l, Formatter& f);
};
template <>
struct Display<alloc::LayoutError> {
  VREL_API static Result fmt(const alloc::LayoutError& e, Formatter& f);
};
template <>
struct Debug<alloc::LayoutError> {
  VREL_API static Result fmt(const alloc::LayoutError& e, Formatter& f);
};
template <>
struct Display<alloc::AllocError> {
  VREL_API static Result fmt(const alloc::AllocError& e, Formatter& f);
};
template <>
struct Debug<alloc::AllocError> {
  VREL_API static Result fmt(const alloc::AllocError& e, Formatter& f);
};
}  // namespace vrel::fmt
