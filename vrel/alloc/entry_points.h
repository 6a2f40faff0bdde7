// The global allocation entry points: every heap allocation of the library and of the programs
// linked against it goes through these five fixed names.
//
//   void* p = __vrel_alloc(64, 8);   ...   __vrel_dealloc(p, 64, 8);
//
// A size of 0 never reaches them (callers use a dangling pointer equal to the alignment
// instead). Null is the only failure signal; `__vrel_alloc_error_handler` never returns.
//
// Behind them stand the default entry points, exported under their own names: the system
// allocator's four operations (`__vrel_system_*`, the platform C allocator with a detour for
// over-aligned requests) and the out-of-memory handler `vrel_oom` (calls the allocation-error
// hook, then aborts). `__vrel_default_alloc_error_handler` is the panicking out-of-memory
// handler for programs that run without the system layer; in this library the error handler
// always resolves to `vrel_oom`.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

extern "C" {
VREL_API void* __vrel_alloc(vrel::usize size, vrel::usize align) noexcept;
VREL_API void* __vrel_alloc_zeroed(vrel::usize size, vrel::usize align) noexcept;
VREL_API void __vrel_dealloc(void* ptr, vrel::usize size, vrel::usize align) noexcept;
VREL_API void* __vrel_realloc(void* ptr, vrel::usize old_size, vrel::usize align, vrel::usize new_size) noexcept;
[[noreturn]] VREL_API void __vrel_alloc_error_handler(vrel::usize size, vrel::usize align) noexcept;

VREL_API void* __vrel_system_alloc(vrel::usize size, vrel::usize align) noexcept;
VREL_API void* __vrel_system_alloc_zeroed(vrel::usize size, vrel::usize align) noexcept;
VREL_API void __vrel_system_dealloc(void* ptr, vrel::usize size, vrel::usize align) noexcept;
VREL_API void* __vrel_system_realloc(void* ptr, vrel::usize old_size, vrel::usize align,
                                     vrel::usize new_size) noexcept;
[[noreturn]] VREL_API void vrel_oom(vrel::usize size, vrel::usize align) noexcept;
[[noreturn]] VREL_API void __vrel_default_alloc_error_handler(vrel::usize size, vrel::usize align);
}
