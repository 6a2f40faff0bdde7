#include "vrel/system/sys/unix/compat/pthread_setname.h"

#include <cstring>
#include <pthread.h>

namespace vrel::sys::unix::compat {

namespace {
// This host refuses names longer than 15 bytes (plus the NUL) outright, so the copy it is given
// is cut at the last whole UTF-8 character that fits; the caller's own copy stays whole.
constexpr size_t HOST_NAME_MAX_BYTES = 15;
}  // namespace

int pthread_setname_np(const char* name) noexcept {
  char buf[HOST_NAME_MAX_BYTES + 1];
  size_t len = std::strlen(name);
  if (len > HOST_NAME_MAX_BYTES) {
    len = HOST_NAME_MAX_BYTES;
    // Back off continuation bytes (10xxxxxx) so no character is split.
    while (len > 0 && (static_cast<unsigned char>(name[len]) & 0xC0) == 0x80) --len;
  }
  std::memcpy(buf, name, len);
  buf[len] = 0;
  return ::pthread_setname_np(::pthread_self(), buf);
}

}  // namespace vrel::sys::unix::compat
