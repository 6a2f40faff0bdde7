#include "vrel/system/sync/movable_mutex.h"

#include "vrel/alloc/alloc.h"
#include "vrel/core/alloc/layout.h"

#include <new>

namespace vrel::sync {

namespace {
// One whole cache line of its own: a platform mutex that straddled two lines, or shared one
// with unrelated data, would move both between processors on every hand-over.
constexpr usize CACHE_LINE = 64;
static_assert(sizeof(sys::unix::Mutex) <= CACHE_LINE && alignof(sys::unix::Mutex) <= CACHE_LINE);
constexpr alloc::Layout BLOCK = alloc::Layout::from_size_align_unchecked(CACHE_LINE, CACHE_LINE);
}  // namespace

MovableMutex::MovableMutex() {
  void* p = alloc::alloc(BLOCK);
  if (VREL_UNLIKELY(p == nullptr)) alloc::handle_alloc_error(BLOCK);
  // Should the platform refuse to create the mutex, the panic takes the block back on its way.
  struct FreeOnUnwind {
    void* p;
    ~FreeOnUnwind() {
      if (p != nullptr) alloc::dealloc(p, BLOCK);
    }
  } pending{p};
  auto* m = ::new (p) sys::unix::Mutex();
  m->init();
  pending.p = nullptr;
  m_ = m;
}

void MovableMutex::release(sys::unix::Mutex* m) noexcept {
  m->destroy();
  alloc::dealloc(m, BLOCK);
}

}  // namespace vrel::sync
