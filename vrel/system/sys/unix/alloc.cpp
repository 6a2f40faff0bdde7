#include "vrel/system/sys/unix/alloc.h"

#include <cstdlib>
#include <cstring>

namespace vrel::sys::unix::alloc {

namespace {

// Alignments above 2^31 are refused without asking the C allocator.
constexpr usize MAX_ALIGN = usize{1} << 31;

void* aligned_malloc(usize size, usize align) noexcept {
  if (align > MAX_ALIGN) return nullptr;
  void* out = nullptr;
  usize a = align < sizeof(void*) ? sizeof(void*) : align;
  if (::posix_memalign(&out, a, size) != 0) return nullptr;
  return out;
}

}  // namespace

void* alloc(usize size, usize align) noexcept {
  if (align <= MIN_ALIGN && align <= size) return ::malloc(size);
  return aligned_malloc(size, align);
}

void* alloc_zeroed(usize size, usize align) noexcept {
  if (align <= MIN_ALIGN && align <= size) return ::calloc(size, 1);
  void* p = aligned_malloc(size, align);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

void dealloc(void* ptr, usize, usize) noexcept { ::free(ptr); }

void* realloc(void* ptr, usize old_size, usize align, usize new_size) noexcept {
  if (align <= MIN_ALIGN && align <= new_size) return ::realloc(ptr, new_size);
  // The C allocator cannot keep the alignment across a resize: move by hand.
  void* fresh = alloc(new_size, align);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, ptr, old_size < new_size ? old_size : new_size);
  ::free(ptr);
  return fresh;
}

}  // namespace vrel::sys::unix::alloc
