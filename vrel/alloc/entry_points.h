// The global allocation entry points: every heap allocation of the library and of the programs
// linked against it goes through these five fixed names.
//
//   void* p = __vrel_alloc(64, 8);   ...   __vrel_dealloc(p, 64, 8);
//
// A size of 0 never reaches them (callers use a dangling pointer equal to the alignment
// instead). Null is the only failure signal; `__vrel_alloc_error_handler` never returns.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

extern "C" {
VREL_API void* __vrel_alloc(vrel::usize size, vrel::usize align) noexcept;
VREL_API void* __vrel_alloc_zeroed(vrel::usize size, vrel::usize align) noexcept;
VREL_API void __vrel_dealloc(void* ptr, vrel::usize size, vrel::usize align) noexcept;
VREL_API void* __vrel_realloc(void* ptr, vrel::usize old_size, vrel::usize align, vrel::usize new_size) noexcept;
[[noreturn]] VREL_API void __vrel_alloc_error_handler(vrel::usize size, vrel::usize align) noexcept;
}
