// Process-level primitives of the platform layer used by the runtime's last-resort paths.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::sys::unix {

// Ends the process at once with SIGABRT: no clean-up, no flushing.
[[noreturn]] VREL_API void abort_internal() noexcept;

// Writes all of `len` bytes to descriptor `fd`, retrying short writes and EINTR; gives up
// silently on any other error.
VREL_API void write_all_raw(int fd, const u8* data, usize len) noexcept;

}  // namespace vrel::sys::unix
