// The platform C allocator, with a detour for over-aligned requests.
//
//   void* p = vrel::sys::unix::alloc::alloc(24, 8);   // malloc(24)
//   void* q = vrel::sys::unix::alloc::alloc(8, 16);   // posix_memalign: alignment above the size
//
// The C allocator returns blocks aligned to `MIN_ALIGN` (16) and, for smaller requests, to the
// largest power of two not above their size. A request with alignment at most 16 and not above
// its size therefore goes straight to malloc / calloc / realloc (one tail call, no bookkeeping);
// every other request is over-aligned and goes through posix_memalign, and an alignment above
// 2^31 is refused with null without asking the C allocator. Sizes are never 0 here (the
// callers' contract).
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <cstdlib>

namespace vrel::sys::unix::alloc {

// What the C allocator guarantees for every block on this platform.
inline constexpr usize MIN_ALIGN = 16;
// Alignments above this are refused.
inline constexpr usize MAX_ALIGN = usize{1} << 31;

// True when a request of `size` bytes with `align` is served by malloc / calloc / realloc.
constexpr bool fits_min_align(usize size, usize align) noexcept { return align <= MIN_ALIGN && align <= size; }

// The over-aligned paths.
VREL_API void* aligned_alloc(usize size, usize align) noexcept;
VREL_API void* aligned_alloc_zeroed(usize size, usize align) noexcept;
VREL_API void* realloc_fallback(void* ptr, usize old_size, usize align, usize new_size) noexcept;

inline void* alloc(usize size, usize align) noexcept {
  if (VREL_LIKELY(fits_min_align(size, align))) return ::malloc(size);
  return aligned_alloc(size, align);
}
inline void* alloc_zeroed(usize size, usize align) noexcept {
  if (VREL_LIKELY(fits_min_align(size, align))) return ::calloc(size, 1);
  return aligned_alloc_zeroed(size, align);
}
inline void dealloc(void* ptr, usize, usize) noexcept { ::free(ptr); }
inline void* realloc(void* ptr, usize old_size, usize align, usize new_size) noexcept {
  if (VREL_LIKELY(fits_min_align(new_size, align))) return ::realloc(ptr, new_size);
  return realloc_fallback(ptr, old_size, align, new_size);
}

}  // namespace vrel::sys::unix::alloc
