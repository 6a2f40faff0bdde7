#include "vrel/system/sync/rwlock.h"

#include "vrel/alloc/alloc.h"
#include "vrel/core/alloc/layout.h"

#include <new>

namespace vrel::sync {

namespace {
// Cache-line aligned, so that the platform lock's words start a line of their own.
constexpr alloc::Layout BLOCK = alloc::Layout::from_size_align_unchecked(sizeof(sys::unix::RWLock), 64);
}  // namespace

MovableRWLock::MovableRWLock() {
  void* p = alloc::alloc(BLOCK);
  if (VREL_UNLIKELY(p == nullptr)) alloc::handle_alloc_error(BLOCK);
  l_ = ::new (p) sys::unix::RWLock();
}

void MovableRWLock::release(sys::unix::RWLock* l) noexcept {
  l->destroy();
  l->~RWLock();
  alloc::dealloc(l, BLOCK);
}

}  // namespace vrel::sync
