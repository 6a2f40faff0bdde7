// `strerror_r` with the portable interface: the message for `errnum` goes into `buf` (at most
// `buflen` bytes, NUL-terminated); the result is 0, a positive error number when the number
// is unknown or the buffer short (the buffer still holds a message), or negative when the call
// itself failed.
#pragma once

#include "vrel/core/types.h"

namespace vrel::sys::unix::compat {

int strerror_r(int errnum, char* buf, usize buflen) noexcept;

}  // namespace vrel::sys::unix::compat
