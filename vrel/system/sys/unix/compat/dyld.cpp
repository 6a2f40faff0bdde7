#include "vrel/system/sys/unix/compat/dyld.h"

#include "vrel/alloc/vec.h"
#include "vrel/system/ffi/c_str.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <utility>

int _NSGetExecutablePath(char* buf, vrel::u32* bufsize) noexcept {
  // The host has no loader record of the path: the kernel's link for this process names the
  // executable. A link's length is only known once it fits, so the buffer grows until it does.
  static constexpr vrel::CStr EXE = vrel::CStr::from_literal("/proc/self/exe");
  vrel::Vec<vrel::u8> link = vrel::Vec<vrel::u8>::with_capacity(256);
  vrel::usize len;
  for (;;) {
    const ssize_t n = ::readlink(EXE.as_ptr(), reinterpret_cast<char*>(link.as_mut_ptr()), link.capacity());
    if (n == -1) {
      const int saved = errno;
      { vrel::Vec<vrel::u8> released = std::move(link); }  // (before errno is set: freeing may touch it)
      *bufsize = 0;
      errno = saved;
      return -1;
    }
    len = static_cast<vrel::usize>(n);
    if (len < link.capacity()) break;
    link = vrel::Vec<vrel::u8>::with_capacity(link.capacity() * 2);
  }
  if (len + 1 > std::numeric_limits<vrel::u32>::max()) {
    *bufsize = 0;
    errno = ENAMETOOLONG;
    return -1;
  }
  const auto needed = static_cast<vrel::u32>(len + 1);
  if (buf == nullptr || *bufsize < needed) {
    *bufsize = needed;
    return -1;
  }
  std::memcpy(buf, link.as_ptr(), len);
  buf[len] = 0;
  return 0;
}
