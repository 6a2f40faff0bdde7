// The heap block of a generic lock: its platform lock, its poison flag and the value it guards,
// together.
//
//   Block* b = sync_internal::make_block<Block>([](Block& b) { b.raw.init(); }, std::in_place, value);
//   sync_internal::free_block(b);   // runs ~Block, returns the memory
//
// The platform lock must not move once used, so it lives on the heap, and the value lives
// beside it: the lock word and the data it guards are then one cache line that moves between
// processors as a whole when the lock changes hands (a lock found through a pointer stored next
// to the data would make every waiter pull the holder's data line away as well). A block
// starts a cache line and fills whole lines, so it shares none with unrelated data.
#pragma once

#include "vrel/alloc/alloc.h"
#include "vrel/core/alloc/layout.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <new>
#include <utility>

namespace vrel::sync::sync_internal {

inline constexpr usize CACHE_LINE = 64;

template <class B>
inline constexpr alloc::Layout BLOCK_LAYOUT = alloc::Layout::from_size_align_unchecked(
    (sizeof(B) + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE, alignof(B) > CACHE_LINE ? alignof(B) : CACHE_LINE);

// A new `B` made from `args`, then `init(*b)`; a panic in either gives the block back (and
// destroys what was made). Exhaustion goes to the allocation error handler.
template <class B, class Init, class... A>
B* make_block(Init init, A&&... args) {
  void* p = alloc::alloc(BLOCK_LAYOUT<B>);
  if (VREL_UNLIKELY(p == nullptr)) alloc::handle_alloc_error(BLOCK_LAYOUT<B>);
  struct Pending {
    void* p;
    B* made;
    ~Pending() {
      if (p == nullptr) return;
      if (made != nullptr) made->~B();
      alloc::dealloc(p, BLOCK_LAYOUT<B>);
    }
  } pending{p, nullptr};
  pending.made = ::new (p) B(std::forward<A>(args)...);
  init(*pending.made);
  pending.p = nullptr;
  return pending.made;
}

template <class B>
void free_block(B* b) noexcept {
  b->~B();
  alloc::dealloc(b, BLOCK_LAYOUT<B>);
}

}  // namespace vrel::sync::sync_internal
