#include "vrel/system/sys/unix/os_start.h"

#include "vrel/core/panicking.h"
#include "vrel/system/ffi/c_str.h"
#include "vrel/system/sys/unix/os.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>

namespace vrel::sys::unix::os_start {

void init() {
  static constexpr CStr DEV_NULL = CStr::from_literal("/dev/null");
  for (int fd = 0; fd <= 2; ++fd) {
    // The lowest free number is `fd` itself: the lower ones are open by now.
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ::open(DEV_NULL.as_ptr(), O_RDWR, 0) == -1) ::abort();
  }
  VREL_ASSERT(::signal(SIGPIPE, SIG_IGN) != SIG_ERR);
}

Option<Vec<u8>> config_var(Str name) {
  io::Result<Option<OsString>> v = os::getenv(name);
  if (v.is_err() || v.unwrap_unchecked().is_none()) return None;
  return (*std::move(v).unwrap_unchecked()).into_vec();
}

}  // namespace vrel::sys::unix::os_start
