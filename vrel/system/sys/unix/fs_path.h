// Running a platform call with a path as a C string: `with_c_path(p, f)` calls `f(CStr)` and
// returns what it returns, or InvalidInput "data provided contains a nul byte" without calling
// it when the path holds a NUL. A path shorter than 384 bytes is terminated in a stack buffer;
// a longer one goes through a heap `CString`. `f` must return an `io::Result`.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/c_str.h"
#include "vrel/system/io/error.h"
#include "vrel/system/path/path.h"

#include <cstring>
#include <type_traits>

namespace vrel::sys::unix::fs {

inline constexpr usize MAX_STACK_PATH = 384;

}  // namespace vrel::sys::unix::fs

namespace vrel::sys::unix::unix_internal {
VREL_COLD VREL_API io::Error nul_in_path();
}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix::fs {

template <class F>
VREL_INLINE std::invoke_result_t<F&, const CStr&> with_c_path(path::Path p, F&& f) {
  const Slice<u8> bytes = p.as_bytes();
  const usize n = bytes.len();
  if (VREL_LIKELY(n < MAX_STACK_PATH)) {
    char buf[MAX_STACK_PATH];
    if (n != 0) std::memcpy(buf, bytes.data(), n);
    buf[n] = '\0';
    if (VREL_UNLIKELY(n != 0 && std::memchr(buf, 0, n) != nullptr)) return Err(unix_internal::nul_in_path());
    return f(CStr::from_bytes_with_nul_unchecked(Slice<u8>(reinterpret_cast<const u8*>(buf), n + 1)));
  }
  io::Result<CString> c = p.to_c_string();
  if (c.is_err()) return Err(std::move(c).unwrap_err_unchecked());
  return f(c.unwrap_unchecked().as_c_str());
}

}  // namespace vrel::sys::unix::fs
