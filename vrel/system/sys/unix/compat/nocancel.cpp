#include "vrel/system/sys/unix/compat/nocancel.h"

#include <unistd.h>

namespace vrel::sys::unix::compat {

// This host offers no separate non-cancellable close; the library never cancels threads, so
// its plain `close` serves.
int close_nocancel(int fd) noexcept { return ::close(fd); }

}  // namespace vrel::sys::unix::compat
