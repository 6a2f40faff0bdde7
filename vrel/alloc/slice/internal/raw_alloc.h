// The one place where the ordered map's nodes and the stable sort's buffers meet the global
// allocation entry points. Failure goes to the allocation-error handler, which does not return,
// so callers never see null. (Kept to these three functions so that it can move onto the shared
// allocation front in one step.)
#pragma once

#include "vrel/alloc/entry_points.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::raw_alloc_internal {

// size > 0.
VREL_INLINE void* allocate(usize size, usize align) noexcept {
  void* p = __vrel_alloc(size, align);
  if (VREL_UNLIKELY(p == nullptr)) __vrel_alloc_error_handler(size, align);
  return p;
}

VREL_INLINE void* reallocate(void* p, usize old_size, usize align, usize new_size) noexcept {
  void* q = __vrel_realloc(p, old_size, align, new_size);
  if (VREL_UNLIKELY(q == nullptr)) __vrel_alloc_error_handler(new_size, align);
  return q;
}

VREL_INLINE void deallocate(void* p, usize size, usize align) noexcept { __vrel_dealloc(p, size, align); }

}  // namespace vrel::raw_alloc_internal
