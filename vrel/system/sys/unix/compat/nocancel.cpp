#include "vrel/system/sys/unix/compat/nocancel.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace vrel::sys::unix::compat {

// This host's `close` is a cancellation point and it has no separate non-cancellable form: the
// system call itself, made through `syscall` (which is not a cancellation point), is one.
int close_nocancel(int fd) noexcept { return static_cast<int>(::syscall(SYS_close, fd)); }

}  // namespace vrel::sys::unix::compat
