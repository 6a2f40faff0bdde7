#include "vrel/system/sys/unix/stdio.h"

#include "vrel/system/sys/unix/fd.h"

#include <cerrno>

namespace vrel::sys::unix::stdio {

namespace {
// A descriptor owner that is never released: the standard descriptors stay open whatever
// happens to the streams built on them.
union Borrowed {
  FileDesc fd;
  explicit Borrowed(i32 n) noexcept : fd(FileDesc::new_(n)) {}
  ~Borrowed() {}
};
}  // namespace

io::Result<usize> Stdin::read(SliceMut<u8> buf) { return Borrowed(STDIN_FD).fd.read(buf); }
io::Result<usize> Stdin::read_vectored(SliceMut<io::IoSliceMut> bufs) {
  return Borrowed(STDIN_FD).fd.read_vectored(bufs);
}

io::Result<usize> Stdout::write(Slice<u8> buf) { return Borrowed(STDOUT_FD).fd.write(buf); }
io::Result<usize> Stdout::write_vectored(Slice<io::IoSlice> bufs) {
  return Borrowed(STDOUT_FD).fd.write_vectored(bufs);
}

io::Result<usize> Stderr::write(Slice<u8> buf) { return Borrowed(STDERR_FD).fd.write(buf); }
io::Result<usize> Stderr::write_vectored(Slice<io::IoSlice> bufs) {
  return Borrowed(STDERR_FD).fd.write_vectored(bufs);
}

bool is_ebadf(const io::Error& err) noexcept {
  Option<i32> code = err.raw_os_error();
  return code.is_some() && *code == EBADF;
}

}  // namespace vrel::sys::unix::stdio
