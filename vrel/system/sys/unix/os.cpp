#include "vrel/system/sys/unix/os.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace vrel::sys::unix {

void abort_internal() noexcept { ::abort(); }

void write_all_raw(int fd, const u8* data, usize len) noexcept {
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (n == 0) return;
    data += n;
    len -= static_cast<usize>(n);
  }
}

}  // namespace vrel::sys::unix
