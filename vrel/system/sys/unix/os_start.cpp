#include "vrel/system/sys/unix/os_start.h"

#include "vrel/core/panicking.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

namespace vrel::sys::unix::os_start {

void init() {
  for (int fd = 0; fd <= 2; ++fd) {
    // The lowest free number is `fd` itself: the lower ones are open by now.
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ::open("/dev/null", O_RDWR, 0) == -1) ::abort();
  }
  VREL_ASSERT(::signal(SIGPIPE, SIG_IGN) != SIG_ERR);
}

Option<Vec<u8>> config_var(Str name) {
  char key[64];
  if (name.len() >= sizeof key) return None;
  std::memcpy(key, name.data(), name.len());
  key[name.len()] = 0;
  const char* value = ::getenv(key);
  if (value == nullptr) return None;
  return Vec<u8>::from_slice(Slice<u8>(reinterpret_cast<const u8*>(value), std::strlen(value)));
}

void exit(i32 code) { ::exit(code); }

}  // namespace vrel::sys::unix::os_start
