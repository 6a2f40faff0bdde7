// The alloc layer's front to the global allocation entry points: `Global`, the raw functions
// `alloc`, `alloc_zeroed`, `dealloc`, `realloc`, and `handle_alloc_error`, the one place an
// allocation failure goes.
//
//   auto block = vrel::alloc::Global::allocate(vrel::alloc::Layout::of<Node>());   // Result
//   if (block.is_err()) vrel::alloc::handle_alloc_error(vrel::alloc::Layout::of<Node>());
//
// `Global` keeps the callers' side of the entry-point contract: a zero-size request is served
// with a dangling, non-null pointer equal to the alignment and makes no call, releasing a
// zero-size block makes no call, and growing a zero-size block is a fresh allocation. The raw
// functions are the entry points themselves and must never see size 0. `handle_alloc_error`
// reports the failed request through `__vrel_alloc_error_handler` (the allocation-error hook,
// one line on standard error, abort) and never returns; allocation failure never unwinds.
#pragma once

#include "vrel/alloc/entry_points.h"
#include "vrel/core/alloc/layout.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"

namespace vrel::alloc {

// The entry points, typed. `layout.size()` must not be 0.
VREL_INLINE u8* alloc(Layout layout) noexcept { return static_cast<u8*>(__vrel_alloc(layout.size(), layout.align())); }
VREL_INLINE u8* alloc_zeroed(Layout layout) noexcept {
  return static_cast<u8*>(__vrel_alloc_zeroed(layout.size(), layout.align()));
}
VREL_INLINE void dealloc(void* ptr, Layout layout) noexcept { __vrel_dealloc(ptr, layout.size(), layout.align()); }
// Resizes a block allocated with `layout` to `new_size` bytes (same alignment); null leaves the
// old block as it was.
VREL_INLINE u8* realloc(void* ptr, Layout layout, usize new_size) noexcept {
  return static_cast<u8*>(__vrel_realloc(ptr, layout.size(), layout.align(), new_size));
}

// Reports a failed allocation of `layout` and ends the process.
[[noreturn]] VREL_COLD VREL_API void handle_alloc_error(Layout layout) noexcept;

// The global allocator behind the entry points, stateless. Every operation accepts size 0.
struct Global {
  static Result<u8*, AllocError> allocate(Layout layout) noexcept { return allocate_impl(layout, false); }
  static Result<u8*, AllocError> allocate_zeroed(Layout layout) noexcept { return allocate_impl(layout, true); }
  // `ptr` came from this allocator with `layout`.
  static void deallocate(void* ptr, Layout layout) noexcept {
    if (layout.size() != 0) dealloc(ptr, layout);
  }
  // Resizes to `new_layout` (same alignment, size at least the old one); on failure the old
  // block is untouched.
  static Result<u8*, AllocError> grow(void* ptr, Layout old_layout, Layout new_layout) noexcept {
    return grow_impl(ptr, old_layout, new_layout, false);
  }
  static Result<u8*, AllocError> grow_zeroed(void* ptr, Layout old_layout, Layout new_layout) noexcept {
    return grow_impl(ptr, old_layout, new_layout, true);
  }
  // Resizes to `new_layout` (same alignment, size at most the old one). Shrinking to size 0
  // releases the block and gives the dangling pointer.
  static Result<u8*, AllocError> shrink(void* ptr, Layout old_layout, Layout new_layout) noexcept {
    if (new_layout.size() == 0) {
      deallocate(ptr, old_layout);
      return Ok(new_layout.dangling());
    }
    if (new_layout.size() == old_layout.size()) return Ok(static_cast<u8*>(ptr));
    u8* p = realloc(ptr, old_layout, new_layout.size());
    if (p == nullptr) return Err(AllocError{});
    return Ok(p);
  }

 private:
  static Result<u8*, AllocError> allocate_impl(Layout layout, bool zeroed) noexcept {
    if (layout.size() == 0) return Ok(layout.dangling());
    u8* p = zeroed ? alloc_zeroed(layout) : alloc(layout);
    if (p == nullptr) return Err(AllocError{});
    return Ok(p);
  }
  static Result<u8*, AllocError> grow_impl(void* ptr, Layout old_layout, Layout new_layout, bool zeroed) noexcept {
    if (old_layout.size() == 0) return allocate_impl(new_layout, zeroed);
    u8* p = realloc(ptr, old_layout, new_layout.size());
    if (p == nullptr) return Err(AllocError{});
    if (zeroed) __builtin_memset(p + old_layout.size(), 0, new_layout.size() - old_layout.size());
    return Ok(p);
  }
};

}  // namespace vrel::alloc

namespace vrel::fmt {
template <>
struct Debug<alloc::Global> {
  VREL_API static Result fmt(const alloc::Global& g, Formatter& f);
};
}  // namespace vrel::fmt
