/*
 * Maps a regular file through a descriptor that lives only inside `map`; `release` undoes the
 * mapping for both the destructor and move assignment.
 */
#include "vrel/system/sys/unix/mmap.h"

#include "vrel/system/sys/unix/compat/nocancel.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrel::sys::unix {

Option<Mmap> Mmap::map(const CStr& path) noexcept {
  int fd;
  do {
    fd = ::open(path.as_ptr(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) return None;
  struct stat st;
  // Starts empty, and each failed check below falls through to the one close, so `fd` is closed on
  // those paths too.
  Option<Mmap> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const usize len = static_cast<usize>(st.st_size);
    void* p = ::mmap(nullptr, len, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) out = Mmap(p, len);
  }
  (void)compat::close_nocancel(fd);
  return out;
}

void Mmap::release() noexcept {
  if (ptr_ != nullptr) (void)::munmap(ptr_, len_);
  ptr_ = nullptr;
  len_ = 0;
}

}  // namespace vrel::sys::unix
