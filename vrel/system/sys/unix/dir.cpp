/*
 * Lists a directory through a `DIR` stream, which owns the descriptor once `fdopendir` succeeds,
 * so `closedir` closes both. A stop asked for by the callback still counts as success.
 */
#include "vrel/system/sys/unix/dir.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vrel::sys::unix::unix_internal {

bool list_dir(const CStr& path, bool (*f)(void* ctx, Slice<u8> name), void* ctx) noexcept {
  int fd;
  do {
    fd = ::open(path.as_ptr(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) return false;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  for (;;) {
    // `readdir` returns null both at the end and on failure; only an `errno` cleared beforehand
    // tells them apart.
    errno = 0;
    const struct dirent* e = ::readdir(d);
    if (e == nullptr) {
      ok = errno == 0;
      break;
    }
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    if (!f(ctx, Slice<u8>(reinterpret_cast<const u8*>(n), std::strlen(n)))) break;
  }
  ::closedir(d);
  return ok;
}

}  // namespace vrel::sys::unix::unix_internal
