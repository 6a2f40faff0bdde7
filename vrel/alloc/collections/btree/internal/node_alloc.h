// Node memory of the ordered map, from the global allocator. Failure goes to
// `handle_alloc_error`, which does not return, so callers never see null.
#pragma once

#include "vrel/alloc/alloc.h"
#include "vrel/core/alloc/layout.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::collections::btree_internal {

template <class Node>
VREL_INLINE void* allocate_node() noexcept {
  constexpr alloc::Layout layout = alloc::Layout::of<Node>();
  Result<u8*, alloc::AllocError> block = alloc::Global::allocate(layout);
  if (VREL_UNLIKELY(block.is_err())) alloc::handle_alloc_error(layout);
  return block.unwrap_unchecked();
}

template <class Node>
VREL_INLINE void deallocate_node(Node* n) noexcept {
  alloc::Global::deallocate(n, alloc::Layout::of<Node>());
}

}  // namespace vrel::collections::btree_internal
