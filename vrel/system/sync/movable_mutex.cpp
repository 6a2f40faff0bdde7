#include "vrel/system/sync/movable_mutex.h"

#include "vrel/alloc/alloc.h"
#include "vrel/core/alloc/layout.h"

#include <new>

namespace vrel::sync {

namespace {
constexpr alloc::Layout BLOCK = alloc::Layout::of<sys::unix::Mutex>();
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
