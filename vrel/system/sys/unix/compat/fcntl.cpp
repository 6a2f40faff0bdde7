#include "vrel/system/sys/unix/compat/fcntl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vrel::sys::unix::compat {

static_assert(F_FULLFSYNC != F_SETFL && F_GETPATH != F_GETFL);

int fcntl(int fd, int cmd) noexcept {
  // (The host's fsync already asks the device to flush its cache: it is the full flush.)
  if (cmd == F_FULLFSYNC) return ::fsync(fd);
  return ::fcntl(fd, cmd);
}

int fcntl(int fd, int cmd, char* buf) noexcept {
  if (cmd != F_GETPATH) return ::fcntl(fd, cmd, buf);
  // (The host names a descriptor's file through the link /proc/self/fd/N.)
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[MAXPATHLEN];
  const ssize_t n = ::readlink(link, target, sizeof target);
  if (n < 0) return -1;
  if (n == 0 || target[0] != '/') {  // "pipe:[..]", "socket:[..]", "anon_inode:[..]"
    errno = EBADF;
    return -1;
  }
  if (static_cast<size_t>(n) >= sizeof target) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(buf, target, static_cast<size_t>(n));
  buf[n] = '\0';
  return 0;
}

}  // namespace vrel::sys::unix::compat
