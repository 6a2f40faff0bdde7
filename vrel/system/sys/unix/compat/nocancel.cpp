#include "vrel/system/sys/unix/compat/nocancel.h"

#include <pthread.h>
#include <unistd.h>

namespace vrel::sys::unix::compat {

// This host's `close` is a cancellation point and it has no separate non-cancellable form: the
// plain call with cancellation disabled around it acts on no pending cancellation (and stays
// the call that tools tracking descriptors see, unlike a bare system call).
int close_nocancel(int fd) noexcept {
  int previous = PTHREAD_CANCEL_ENABLE;
  (void)pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
  const int r = ::close(fd);
  (void)pthread_setcancelstate(previous, &previous);
  return r;
}

}  // namespace vrel::sys::unix::compat
