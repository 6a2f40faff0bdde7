// The fixed-name allocation entry points, the default (system) entry points behind them, the
// allocation-error hook and the out-of-memory handler.
#include "vrel/alloc/entry_points.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/alloc/alloc.h"
#include "vrel/system/sys/unix/alloc.h"
#include "vrel/system/sys/unix/os.h"
#include "vrel/system/sys_common/util.h"

#include <atomic>

namespace sysalloc = vrel::sys::unix::alloc;

// (Exported through their declarations in the C view.)
extern "C" {

// Sizes and pointers go through unfiltered: the zero-size detour of `System` below does not apply
// to these entry points.
void* __vrel_system_alloc(vrel::usize size, vrel::usize align) noexcept { return sysalloc::alloc(size, align); }
void* __vrel_system_alloc_zeroed(vrel::usize size, vrel::usize align) noexcept {
  return sysalloc::alloc_zeroed(size, align);
}
void __vrel_system_dealloc(void* ptr, vrel::usize size, vrel::usize align) noexcept {
  sysalloc::dealloc(ptr, size, align);
}
void* __vrel_system_realloc(void* ptr, vrel::usize old_size, vrel::usize align, vrel::usize new_size) noexcept {
  return sysalloc::realloc(ptr, old_size, align, new_size);
}

// Backed by the same functions as the `__vrel_system_` set, so a block from one set can be
// released through the other, given the same size and alignment.
void* __vrel_alloc(vrel::usize size, vrel::usize align) noexcept { return sysalloc::alloc(size, align); }
void* __vrel_alloc_zeroed(vrel::usize size, vrel::usize align) noexcept { return sysalloc::alloc_zeroed(size, align); }
void __vrel_dealloc(void* ptr, vrel::usize size, vrel::usize align) noexcept { sysalloc::dealloc(ptr, size, align); }
void* __vrel_realloc(void* ptr, vrel::usize old_size, vrel::usize align, vrel::usize new_size) noexcept {
  return sysalloc::realloc(ptr, old_size, align, new_size);
}

void __vrel_alloc_error_handler(vrel::usize size, vrel::usize align) noexcept { vrel_oom(size, align); }

}  // extern "C"

namespace vrel::alloc {

namespace {

// The installed hook; null means the default hook.
std::atomic<AllocErrorHook> HOOK{nullptr};

}  // namespace

// Passing null brings the default hook back, since null is what stands for it.
void set_alloc_error_hook(AllocErrorHook hook) noexcept { HOOK.exchange(hook, std::memory_order_seq_cst); }

AllocErrorHook take_alloc_error_hook() noexcept {
  // Reading and clearing in one atomic step keeps two threads from both taking the same hook.
  AllocErrorHook h = HOOK.exchange(nullptr, std::memory_order_seq_cst);
  return h != nullptr ? h : &default_alloc_error_hook;
}

// Only the size is reported, not the alignment: a failed request for 4096 bytes gives "memory
// allocation of 4096 bytes failed".
void default_alloc_error_hook(Layout layout) noexcept {
  fmt::with_args<"memory allocation of {} bytes failed\n">(
      [](const fmt::Arguments& a) { sys_common::util::dumb_print(a); }, layout.size());
}

Result<u8*, AllocError> System::allocate(Layout layout) noexcept {
  // A zero-size request never reaches the platform allocator and cannot fail. The pointer it gets
  // owns no memory, and `deallocate` recognises it by the zero size in the layout.
  if (layout.size() == 0) return Ok(layout.dangling());
  u8* p = static_cast<u8*>(sysalloc::alloc(layout.size(), layout.align()));
  if (p == nullptr) return Err(AllocError{});
  return Ok(p);
}

Result<u8*, AllocError> System::allocate_zeroed(Layout layout) noexcept {
  if (layout.size() == 0) return Ok(layout.dangling());
  u8* p = static_cast<u8*>(sysalloc::alloc_zeroed(layout.size(), layout.align()));
  if (p == nullptr) return Err(AllocError{});
  return Ok(p);
}

// The layout must describe the block as it is now: its size decides whether there is anything to
// free, so a dangling pointer passed with a nonzero size would reach the platform allocator.
void System::deallocate(void* ptr, Layout layout) noexcept {
  if (layout.size() != 0) sysalloc::dealloc(ptr, layout.size(), layout.align());
}

Result<u8*, AllocError> System::grow(void* ptr, Layout old_layout, Layout new_layout) noexcept {
  // Nothing was allocated for an old size of 0, so there is no block to resize; growing from 0 to
  // 32 bytes is a plain allocation, and `ptr` is ignored.
  if (old_layout.size() == 0) return allocate(new_layout);
  // Only the old alignment is passed on, so both layouts must agree on it.
  u8* p = static_cast<u8*>(sysalloc::realloc(ptr, old_layout.size(), old_layout.align(), new_layout.size()));
  if (p == nullptr) return Err(AllocError{});
  return Ok(p);
}

Result<u8*, AllocError> System::shrink(void* ptr, Layout old_layout, Layout new_layout) noexcept {
  // Shrinking 32 bytes to 0 frees the block under its old layout and returns a dangling pointer,
  // which a later `deallocate` with the new layout leaves alone. From 0 to 0, nothing is freed.
  if (new_layout.size() == 0) {
    deallocate(ptr, old_layout);
    return Ok(new_layout.dangling());
  }
  u8* p = static_cast<u8*>(sysalloc::realloc(ptr, old_layout.size(), old_layout.align(), new_layout.size()));
  if (p == nullptr) return Err(AllocError{});
  return Ok(p);
}

}  // namespace vrel::alloc

namespace vrel::fmt {
Result Debug<alloc::System>::fmt(const alloc::System&, Formatter& f) { return f.write_str("System"); }
}  // namespace vrel::fmt

// The size and alignment must already form a valid layout, because they are turned into one
// unchecked. The hook is loaded rather than taken, so it stays installed while it runs.
extern "C" void vrel_oom(vrel::usize size, vrel::usize align) noexcept {
  using namespace vrel::alloc;
  AllocErrorHook hook = HOOK.load(std::memory_order_seq_cst);
  (hook != nullptr ? hook : &default_alloc_error_hook)(Layout::from_size_align_unchecked(size, align));
  // Control must not get back to the caller even if the hook returns: `__vrel_start_panic`, for
  // one, builds its exception in the block right after the handler call without testing for null
  // again.
  vrel::sys::unix::abort_internal();
}
