#include "vrel/system/sys/unix/weak.h"

#include <cstring>
#include <dlfcn.h>

namespace vrel::sys::unix::unix_internal {

usize fetch_symbol(const char* name, usize len) noexcept {
  // A name that is not exactly one C string would look up something else than it says.
  if (len == 0 || name[len - 1] != '\0' || std::memchr(name, 0, len - 1) != nullptr) return 0;
  return reinterpret_cast<usize>(::dlsym(RTLD_DEFAULT, name));
}

}  // namespace vrel::sys::unix::unix_internal
