/*
 * Proves at compile time that `RawIoVec` matches the host's `iovec` in size, alignment, field
 * offsets and length width, and defines the panic that `RawIoVec::advance` raises, kept out of
 * line so that the inlined check stays small.
 */
#include "vrel/system/sys/unix/io.h"

#include "vrel/core/panicking.h"

#include <climits>
#include <cstddef>
#include <sys/uio.h>

namespace vrel::sys::unix {

static_assert(sizeof(RawIoVec) == sizeof(::iovec) && alignof(RawIoVec) == alignof(::iovec));
static_assert(offsetof(RawIoVec, base) == offsetof(::iovec, iov_base));
static_assert(offsetof(RawIoVec, len) == offsetof(::iovec, iov_len));
static_assert(sizeof(RawIoVec::len) == sizeof(::iovec::iov_len));
static_assert(MAX_IOV <= IOV_MAX, "the slice clamp must stay within what the host accepts");

}  // namespace vrel::sys::unix

namespace vrel::sys::unix::unix_internal {
void advance_fail(const Location& loc) { panicking::panic("advancing IoSlice beyond its length", loc); }
}  // namespace vrel::sys::unix::unix_internal
