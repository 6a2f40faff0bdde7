#include "vrel/system/sys/unix/compat/copyfile.h"

#include "vrel/alloc/alloc.h"
#include "vrel/system/sys/unix/compat/stat.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

struct vrel_copyfile_state {
  off_t copied;
};

namespace {

using vrel::alloc::Layout;

constexpr size_t CHUNK = size_t{1} << 30;  // per copy_file_range call
constexpr size_t BUF = size_t{128} << 10;  // the read/write fallback's buffer

bool retry(ssize_t n) noexcept { return n < 0 && errno == EINTR; }

// The plain copy: reads and writes through a heap buffer until the source's end.
int copy_by_reading(int from, int to, off_t* copied) noexcept {
  const Layout l = Layout::from_size_align_unchecked(BUF, 16);
  vrel::u8* buf = vrel::alloc::alloc(l);
  if (buf == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  int rc = 0;
  for (;;) {
    const ssize_t n = ::read(from, buf, BUF);
    if (retry(n)) continue;
    if (n < 0) { rc = -1; break; }
    if (n == 0) break;
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
      if (retry(w)) continue;
      if (w < 0) { rc = -1; break; }
      done += w;
    }
    if (rc != 0) break;
    *copied += n;
  }
  const int saved = errno;
  vrel::alloc::dealloc(buf, l);
  errno = saved;
  return rc;
}

int copy_data(int from, int to, off_t* copied) noexcept {
  for (;;) {
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, CHUNK, 0);
    if (retry(n)) continue;
    // (A file of the host's pseudo file systems reports size 0 and gives the in-kernel copy
    // nothing: when nothing came at all, reading tells an empty file from such a one.)
    if (n == 0) return *copied == 0 ? copy_by_reading(from, to, copied) : 0;
    if (n > 0) {
      *copied += n;
      continue;
    }
    // Refused before anything moved (another file system, a FIFO, a file system without the
    // call): the plain copy takes over from the same positions.
    const int e = errno;
    if (e == EXDEV || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == EBADF || e == EPERM || e == ETXTBSY)
      return copy_by_reading(from, to, copied);
    return -1;
  }
}

// Copies each extended attribute; one the destination refuses (unsupported, not allowed) is
// left out, any other failure ends the copy.
int copy_xattrs(int from, int to) noexcept {
  ssize_t len = ::flistxattr(from, nullptr, 0);
  if (len < 0) return (errno == ENOTSUP || errno == ENOSYS) ? 0 : -1;
  if (len == 0) return 0;
  const Layout names_l = Layout::from_size_align_unchecked(static_cast<size_t>(len), 1);
  char* names = reinterpret_cast<char*>(vrel::alloc::alloc(names_l));
  if (names == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  len = ::flistxattr(from, names, static_cast<size_t>(len));
  int rc = len < 0 ? -1 : 0;
  for (ssize_t i = 0; rc == 0 && i < len;) {
    const char* name = names + i;
    size_t name_len = 0;
    while (name[name_len] != '\0') ++name_len;
    i += static_cast<ssize_t>(name_len) + 1;
    const ssize_t vlen = ::fgetxattr(from, name, nullptr, 0);
    if (vlen < 0) { rc = -1; break; }
    const Layout vl = Layout::from_size_align_unchecked(vlen == 0 ? 1 : static_cast<size_t>(vlen), 1);
    vrel::u8* value = vrel::alloc::alloc(vl);
    if (value == nullptr) { errno = ENOMEM; rc = -1; break; }
    const ssize_t got = ::fgetxattr(from, name, value, static_cast<size_t>(vlen));
    if (got < 0 || ::fsetxattr(to, name, value, static_cast<size_t>(got), 0) != 0) {
      if (errno != ENOTSUP && errno != EPERM && errno != EACCES && errno != ERANGE) rc = -1;
    }
    const int saved = errno;
    vrel::alloc::dealloc(value, vl);
    errno = saved;
  }
  const int saved = errno;
  vrel::alloc::dealloc(names, names_l);
  errno = saved;
  return rc;
}

}  // namespace

extern "C" copyfile_state_t copyfile_state_alloc(void) noexcept {
  auto* s = reinterpret_cast<copyfile_state_t>(vrel::alloc::alloc(vrel::alloc::Layout::of<vrel_copyfile_state>()));
  if (s == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  s->copied = 0;
  return s;
}

extern "C" int copyfile_state_free(copyfile_state_t state) noexcept {
  if (state != nullptr) vrel::alloc::dealloc(state, vrel::alloc::Layout::of<vrel_copyfile_state>());
  return 0;
}

extern "C" int copyfile_state_get(copyfile_state_t state, std::uint32_t flag, void* dst) noexcept {
  if (state == nullptr || dst == nullptr || flag != COPYFILE_STATE_COPIED) {
    errno = EINVAL;
    return -1;
  }
  *static_cast<off_t*>(dst) = state->copied;
  return 0;
}

extern "C" int fcopyfile(int from, int to, copyfile_state_t state, copyfile_flags_t flags) noexcept {
  off_t copied = 0;
  int rc = 0;
  if ((flags & COPYFILE_DATA) != 0) rc = copy_data(from, to, &copied);
  if (state != nullptr) state->copied = copied;
  if (rc == 0 && (flags & COPYFILE_XATTR) != 0) rc = copy_xattrs(from, to);
  if (rc == 0 && (flags & COPYFILE_SECURITY) != 0) {
    vrel::sys::unix::compat::StatRecord st;
    if (vrel::sys::unix::compat::fstat(from, &st) != 0) return -1;
    int r;
    do r = ::fchmod(to, st.st_mode & 07777); while (r != 0 && errno == EINTR);
    rc = r;
  }
  return rc;
}
