/*
 * Manages the heap block behind a condition variable and raises the two-mutex panic.
 */
#include "vrel/system/sync/condvar.h"

#include "vrel/alloc/alloc.h"
#include "vrel/core/alloc/layout.h"
#include "vrel/core/panicking.h"

#include <new>

namespace vrel::sync {

namespace {
constexpr alloc::Layout BLOCK = alloc::Layout::of<sys::unix::Condvar>();
}  // namespace

void SameMutexCheck::two_mutexes(const Location& loc) {
  panicking::panic("attempted to use a condition variable with two mutexes", loc);
}

Condvar::Condvar() {
  void* p = alloc::alloc(BLOCK);
  if (VREL_UNLIKELY(p == nullptr)) alloc::handle_alloc_error(BLOCK);
  inner_ = ::new (p) sys::unix::Condvar();
}

void Condvar::release(sys::unix::Condvar* c) noexcept {
  // Tears the object down while its memory is still live; the block then goes back under the same
  // layout it was allocated with.
  c->destroy();
  c->~Condvar();
  alloc::dealloc(c, BLOCK);
}

}  // namespace vrel::sync
