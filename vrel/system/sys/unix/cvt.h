// From a system call's return value to an `io::Result`.
//
//   vrel::io::Result<ssize_t> n = vrel::sys::unix::cvt(::read(fd, p, len));
//   vrel::io::Result<int> fd = vrel::sys::unix::cvt_r([&] { return ::open(path, flags, mode); });
//
// `cvt`: -1 is the failure signal and becomes `io::Error::last_os_error()`; every other value,
// negative ones included, is success. `cvt_r` runs the call and applies `cvt`, running it
// again for as long as it fails with EINTR (no retry limit). Read `errno` on the failing
// thread right after the call: nothing may run between the call and `cvt`.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"

#include <concepts>
#include <type_traits>
#include <utility>

namespace vrel::sys::unix {

template <std::signed_integral T>
VREL_INLINE io::Result<T> cvt(T t) noexcept {
  if (VREL_UNLIKELY(t == T(-1))) return Err(io::Error::last_os_error());
  return Ok(t);
}

template <class F>
  requires std::signed_integral<std::invoke_result_t<F&>>
io::Result<std::invoke_result_t<F&>> cvt_r(F&& f) {
  for (;;) {
    auto r = cvt(f());
    if (VREL_LIKELY(r.is_ok()) || r.unwrap_err_unchecked().kind() != io::ErrorKind::Interrupted) return r;
  }
}

}  // namespace vrel::sys::unix
