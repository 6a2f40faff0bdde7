#include "vrel/system/sys/unix/compat/strerror.h"

#include <cstring>

// This host's C library exposes its GNU `strerror_r` (returning a pointer) under the plain
// name when compiling C++; the portable form is available under its own name.
extern "C" int __xpg_strerror_r(int errnum, char* buf, std::size_t buflen);

namespace vrel::sys::unix::compat {

int strerror_r(int errnum, char* buf, usize buflen) noexcept { return ::__xpg_strerror_r(errnum, buf, buflen); }

}  // namespace vrel::sys::unix::compat
