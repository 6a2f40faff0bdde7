// The platform C allocator, with a detour for over-aligned requests.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::sys::unix::alloc {

// What the C allocator guarantees for every block on this platform.
inline constexpr usize MIN_ALIGN = 16;

VREL_API void* alloc(usize size, usize align) noexcept;
VREL_API void* alloc_zeroed(usize size, usize align) noexcept;
VREL_API void dealloc(void* ptr, usize size, usize align) noexcept;
VREL_API void* realloc(void* ptr, usize old_size, usize align, usize new_size) noexcept;

}  // namespace vrel::sys::unix::alloc
