// The platform's gather/scatter record: one byte range, laid out exactly as `struct iovec`
// (base pointer, then length as an unsigned machine word), so that arrays of `io::IoSlice` and
// `io::IoSliceMut` go to `readv`/`writev` unchanged. (The layout is checked against the
// platform's own record in io.cpp.)
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/types.h"

namespace vrel::sys::unix::unix_internal {
[[noreturn]] VREL_COLD VREL_API void advance_fail(const Location& loc);
}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix {

struct RawIoVec {
  void* base;
  usize len;

  // Moves the start `n` bytes forward; panics with "advancing IoSlice beyond its length" when
  // `n` exceeds the length.
  VREL_INLINE void advance(usize n, const Location& loc) {
    if (VREL_UNLIKELY(n > len)) unix_internal::advance_fail(loc);
    base = static_cast<u8*>(base) + n;
    len -= n;
  }
};

static_assert(sizeof(RawIoVec) == 16 && alignof(RawIoVec) == 8);

// The largest number of records one `readv`/`writev` takes (the platform's IOV_MAX).
inline constexpr usize MAX_IOV = 1024;

}  // namespace vrel::sys::unix
