// The system allocator and what happens when memory cannot be had.
//
//   vrel::alloc::set_alloc_error_hook([](vrel::alloc::Layout l) { log_failure(l.size()); });
//   auto p = vrel::alloc::System::allocate(vrel::alloc::Layout::of<Page>());
//
// `System` is the platform C allocator with a detour for over-aligned requests; the global
// entry points forward to it. On an allocation failure that the caller cannot report
// (`handle_alloc_error`), `vrel_oom` calls the allocation-error hook with the failed request,
// by default `default_alloc_error_hook`, which writes "memory allocation of N bytes failed"
// and a line feed to standard error without allocating, and then aborts the process (no
// clean-up, no flush of buffered output), even when the hook returns. The hook is one atomic
// word: setting and taking it never block and a hook set by one thread is seen by failures in
// every thread afterwards.
#pragma once

#include "vrel/alloc/alloc.h"
#include "vrel/core/alloc/layout.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"

namespace vrel::alloc {

// A plain function called with the failed request; it may return (the process aborts anyway).
using AllocErrorHook = void (*)(Layout layout);

// Installs `hook` (replacing, and discarding, the previous one).
VREL_API void set_alloc_error_hook(AllocErrorHook hook) noexcept;
// Removes the installed hook and returns it, or `default_alloc_error_hook` when none was set.
VREL_API AllocErrorHook take_alloc_error_hook() noexcept;
// Writes "memory allocation of " + size + " bytes failed\n" to standard error, unbuffered,
// ignoring write errors.
VREL_API void default_alloc_error_hook(Layout layout) noexcept;

// The allocator of the system layer, stateless. Same operations as `Global`.
struct VREL_API System {
  static Result<u8*, AllocError> allocate(Layout layout) noexcept;
  static Result<u8*, AllocError> allocate_zeroed(Layout layout) noexcept;
  static void deallocate(void* ptr, Layout layout) noexcept;
  static Result<u8*, AllocError> grow(void* ptr, Layout old_layout, Layout new_layout) noexcept;
  static Result<u8*, AllocError> shrink(void* ptr, Layout old_layout, Layout new_layout) noexcept;
};

}  // namespace vrel::alloc

namespace vrel::fmt {
template <>
struct Debug<alloc::System> {
  VREL_API static Result fmt(const alloc::System& s, Formatter& f);
};
}  // namespace vrel::fmt
