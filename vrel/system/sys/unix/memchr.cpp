#include "vrel/system/sys/unix/memchr.h"

#include "vrel/core/slice/memchr.h"

#include <cstring>

namespace vrel::sys::unix::memchr {

Option<usize> memchr(u8 x, Slice<u8> text) noexcept {
  // An empty view may hold a null pointer, which the C function must not see.
  if (text.is_empty()) return None;
  const void* p = ::memchr(text.data(), x, text.len());
  if (p == nullptr) return None;
  return static_cast<usize>(static_cast<const u8*>(p) - text.data());
}

Option<usize> memrchr(u8 x, Slice<u8> text) noexcept { return slice::memrchr(x, text); }

}  // namespace vrel::sys::unix::memchr
