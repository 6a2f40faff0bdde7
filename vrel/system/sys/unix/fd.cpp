/*
 * Implements `FileDesc` as thin wrappers over the descriptor calls. Each read or write clamps its
 * length, makes one system call and turns -1 into the `errno` error through `from_ssize`. Nothing
 * here loops over a short transfer or retries on EINTR, so callers must handle both; `read_to_end`
 * hands its work to the shared `io` helper.
 */
#include "vrel/system/sys/unix/fd.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/sys/unix/compat/nocancel.h"
#include "vrel/system/sys/unix/cvt.h"
#include "vrel/system/sys/unix/io.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vrel::sys::unix {

static_assert(READ_LIMIT == 2147483646);

}  // namespace vrel::sys::unix

namespace vrel::sys::unix::unix_internal {
void invalid_fd_fail(const Location& loc) {
  const i32 left = -1, right = -1;
  fmt::fmt_internal::assert_failed("!=", left, right, loc);
}
}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix {

namespace {
// A 3,000,000,000-byte buffer is offered as 2,147,483,646 bytes; the caller sees a short count and
// goes on from there.
VREL_INLINE usize clamp_len(usize n) noexcept { return n < READ_LIMIT ? n : READ_LIMIT; }
VREL_INLINE int clamp_iov(usize n) noexcept { return static_cast<int>(n < MAX_IOV ? n : MAX_IOV); }

VREL_INLINE io::Result<usize> from_ssize(ssize_t n) noexcept {
  if (VREL_UNLIKELY(n == -1)) return Err(io::Error::last_os_error());
  return Ok(static_cast<usize>(n));
}
}  // namespace

// Leaves `fd_` unchanged, so it may run only once for each descriptor.
void FileDesc::close_now() noexcept {
  if (fd_ != -1) (void)compat::close_nocancel(fd_);
}

io::Result<usize> FileDesc::read(SliceMut<u8> buf) const {
  return from_ssize(::read(fd_, buf.data(), clamp_len(buf.len())));
}

io::Result<usize> FileDesc::read_vectored(SliceMut<io::IoSliceMut> bufs) const {
  // The cast relies on `io::IoSliceMut` having the layout of `iovec`. Buffers past `MAX_IOV` are
  // left for a later call.
  return from_ssize(::readv(fd_, reinterpret_cast<const ::iovec*>(bufs.data()), clamp_iov(bufs.len())));
}

io::Result<usize> FileDesc::read_to_end(Vec<u8>& buf) const {
  return io::io_internal::read_to_end(*this, buf, initializer());
}

io::Result<usize> FileDesc::read_at(SliceMut<u8> buf, u64 offset) const {
  // An offset above the `i64` maximum turns negative, which the host rejects with EINVAL.
  return from_ssize(::pread(fd_, buf.data(), clamp_len(buf.len()), static_cast<off_t>(static_cast<i64>(offset))));
}

io::Result<usize> FileDesc::write(Slice<u8> buf) const {
  return from_ssize(::write(fd_, buf.data(), clamp_len(buf.len())));
}

io::Result<usize> FileDesc::write_vectored(Slice<io::IoSlice> bufs) const {
  return from_ssize(::writev(fd_, reinterpret_cast<const ::iovec*>(bufs.data()), clamp_iov(bufs.len())));
}

io::Result<usize> FileDesc::write_at(Slice<u8> buf, u64 offset) const {
  return from_ssize(::pwrite(fd_, buf.data(), clamp_len(buf.len()), static_cast<off_t>(static_cast<i64>(offset))));
}

io::Result<Unit> FileDesc::set_cloexec() const {
  VREL_TRY(cvt(::ioctl(fd_, FIOCLEX)));
  return Ok();
}

io::Result<Unit> FileDesc::set_nonblocking(bool nonblocking) const {
  const int previous = VREL_TRY(cvt(::fcntl(fd_, F_GETFL)));
  const int flags = nonblocking ? (previous | O_NONBLOCK) : (previous & ~O_NONBLOCK);
  // The other status flags are kept. They belong to the open file, so duplicates of this
  // descriptor change mode too.
  if (flags != previous) VREL_TRY(cvt(::fcntl(fd_, F_SETFL, flags)));
  return Ok();
}

io::Result<FileDesc> FileDesc::duplicate() const {
  // Sets close-on-exec in the same step, leaving no moment when another thread's `exec` could
  // inherit the copy.
  const int fd = VREL_TRY(cvt(::fcntl(fd_, F_DUPFD_CLOEXEC, 0)));
  return Ok(FileDesc(fd));
}

}  // namespace vrel::sys::unix

namespace vrel {
fmt::Result fmt::Debug<sys::unix::FileDesc>::fmt(const sys::unix::FileDesc& d, fmt::Formatter& f) {
  i32 fd = d.raw();
  return f.debug_struct("FileDesc").field("fd", fd).finish();
}
}  // namespace vrel
