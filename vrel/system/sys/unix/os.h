// Process-level primitives of the platform layer: the last-resort output and abort paths, the
// per-thread error number and its message and category.
//
//   vrel::i32 code = vrel::sys::unix::os::errno_();
//   vrel::String msg = vrel::sys::unix::os::error_string(code);   // "No such file or directory"
//
// (`errno` is a macro of the platform's C interface, so the read is spelled `errno_`.)
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/core/macros.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error_kind.h"

namespace vrel::sys::unix {

// Ends the process at once with SIGABRT: no clean-up, no flushing.
[[noreturn]] VREL_API void abort_internal() noexcept;

// The category of a platform error number; `Other` for every number without one (and 0).
VREL_API io::ErrorKind decode_error_kind(i32 errnum) noexcept;

namespace os {

// The calling thread's `errno`.
VREL_API i32 errno_() noexcept;
// Sets the calling thread's `errno`.
VREL_API void set_errno(i32 value) noexcept;

// The platform message for error number `code`, read with `strerror_r` into a 128-byte
// buffer. Panics with "strerror_r failure" when the call fails outright. A message that is
// not UTF-8 (possible under a locale with another character set) is decoded with U+FFFD for
// each broken sequence.
VREL_API String error_string(i32 code);

// The message text from a buffer filled by `strerror_r`: the bytes up to the first NUL (or
// all of them), lossily decoded.
VREL_API String message_from_buffer(const u8* buf, usize cap);

}  // namespace os

}  // namespace vrel::sys::unix
