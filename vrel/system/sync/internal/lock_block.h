// The heap block of a generic lock: its platform lock, its poison flag and the value it guards,
// together; and `Shell`, the owner of one block, which `Mutex` and `RwLock` are built on.
//
//   Block* b = sync_internal::make_block<Block>([](Block& b) { b.raw.init(); }, std::in_place, value);
//   sync_internal::free_block(b);   // runs ~Block, returns the memory
//   class Mutex : public sync_internal::Shell<sys::unix::Mutex, T> { ... lock, try_lock ... };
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
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/poison.h"

#include <new>
#include <type_traits>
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

// The block of a generic lock over the platform lock `Raw`: the lock first, then the poison
// flag, then the value.
template <class Raw, class T>
struct Block {
  Raw raw;
  poison::Flag poison;
  T data;

  template <class... A>
  explicit Block(std::in_place_t, A&&... args) : data(std::forward<A>(args)...) {}
};

// What every generic lock is besides its locking: one pointer to its block, made with the value
// (and `Raw::init()` where the platform lock has one), released with it, and the operations
// that need exclusive access to the lock object rather than the lock. A moved-from shell holds
// nothing and may only be destroyed.
template <class Raw, class T>
class Shell {
 public:
  Shell()
    requires std::is_default_constructible_v<T>
      : b_(make(std::in_place)) {}
  explicit Shell(T value) : b_(make(std::in_place, std::move(value))) {}
  // The value made in place from `args`.
  template <class... A>
  explicit Shell(std::in_place_t, A&&... args) : b_(make(std::in_place, std::forward<A>(args)...)) {}

  Shell(Shell&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  Shell& operator=(Shell&&) = delete;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell() {
    if (b_ != nullptr) {
      b_->raw.destroy();
      free_block(b_);
    }
  }

  // Whether a guard was ever released by unwinding. (Another thread may poison it right after.)
  bool is_poisoned() const noexcept { return b_->poison.get(); }

  // The value, taken out of the lock (inside a `PoisonError` when poisoned).
  LockResult<T> into_inner() && {
    if (VREL_UNLIKELY(b_->poison.get())) return Err(PoisonError<T>(std::move(b_->data)));
    return Ok(std::move(b_->data));
  }

  // The value, through exclusive access to the lock itself: no locking needed.
  LockResult<T*> get_mut() noexcept {
    if (VREL_UNLIKELY(b_->poison.get())) return Err(PoisonError<T*>(&b_->data));
    return Ok(&b_->data);
  }

 protected:
  using BlockType = Block<Raw, T>;
  BlockType* b_;

 private:
  template <class... A>
  static BlockType* make(A&&... args) {
    return make_block<BlockType>(
        [](BlockType& b) {
          if constexpr (requires { b.raw.init(); }) b.raw.init();
        },
        std::forward<A>(args)...);
  }
};

}  // namespace vrel::sync::sync_internal
