#include "vrel/system/sys/unix/alloc.h"

#include <cstring>

namespace vrel::sys::unix::alloc {

void* aligned_alloc(usize size, usize align) noexcept {
  if (align > MAX_ALIGN) return nullptr;
  void* out = nullptr;
  // posix_memalign wants a multiple of the pointer size.
  const usize a = align < sizeof(void*) ? sizeof(void*) : align;
  if (::posix_memalign(&out, a, size) != 0) return nullptr;
  return out;
}

void* aligned_alloc_zeroed(usize size, usize align) noexcept {
  void* p = aligned_alloc(size, align);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

void* realloc_fallback(void* ptr, usize old_size, usize align, usize new_size) noexcept {
  // The C allocator cannot keep an over-alignment across a resize: move by hand.
  void* fresh = alloc(new_size, align);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, ptr, old_size < new_size ? old_size : new_size);
  ::free(ptr);
  return fresh;
}

}  // namespace vrel::sys::unix::alloc
