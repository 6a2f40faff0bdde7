// The fixed-name allocation entry points and the default (system) entry points behind them.
#include "vrel/alloc/entry_points.h"
#include "vrel/system/sys/unix/alloc.h"
#include "vrel/system/sys/unix/os.h"

namespace sysalloc = vrel::sys::unix::alloc;

extern "C" {

// Zero sizes are not filtered in these functions; they reach `sysalloc` as given.
VREL_API void* __vrel_system_alloc(vrel::usize size, vrel::usize align) noexcept { return sysalloc::alloc(size, align); }
VREL_API void* __vrel_system_alloc_zeroed(vrel::usize size, vrel::usize align) noexcept {
  return sysalloc::alloc_zeroed(size, align);
}
// The caller supplies the size and alignment the block was obtained with, as nothing here looks
// them up.
VREL_API void __vrel_system_dealloc(void* ptr, vrel::usize size, vrel::usize align) noexcept {
  sysalloc::dealloc(ptr, size, align);
}
// `old_size` and `align` describe the existing block and only the size changes: going from 16 to
// 64 bytes at alignment 8 passes 16, 8 and 64.
VREL_API void* __vrel_system_realloc(void* ptr, vrel::usize old_size, vrel::usize align,
                                     vrel::usize new_size) noexcept {
  return sysalloc::realloc(ptr, old_size, align, new_size);
}

// Forwarding to the `__vrel_system_` set means both sets use one allocator, so a block from either
// may be resized or released through the other.
void* __vrel_alloc(vrel::usize size, vrel::usize align) noexcept { return __vrel_system_alloc(size, align); }
void* __vrel_alloc_zeroed(vrel::usize size, vrel::usize align) noexcept {
  return __vrel_system_alloc_zeroed(size, align);
}
void __vrel_dealloc(void* ptr, vrel::usize size, vrel::usize align) noexcept { __vrel_system_dealloc(ptr, size, align); }
void* __vrel_realloc(void* ptr, vrel::usize old_size, vrel::usize align, vrel::usize new_size) noexcept {
  return __vrel_system_realloc(ptr, old_size, align, new_size);
}

// (Provisional: the report and the hook come with the allocator work.)
void __vrel_alloc_error_handler(vrel::usize, vrel::usize) noexcept { vrel::sys::unix::abort_internal(); }
}
