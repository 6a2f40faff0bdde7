// `FileDesc`: the owner of one open platform descriptor, and the byte-stream calls on it.
//
//   vrel::sys::unix::FileDesc fd = vrel::sys::unix::FileDesc::new_(raw);
//   vrel::usize n = VREL_TRY(fd.read(buf));   // closed when `fd` goes out of scope
//
// Files, pipes, sockets and the standard streams are built on it. It owns the descriptor:
// releasing it closes the descriptor with the non-cancellable close and ignores the result.
// Move-only; a moved-from owner holds -1 and closes nothing. `new_(-1)` is a contract
// violation and panics with the inequality-assertion message. Every operation is exactly one
// system call, keeps no state of its own and is usable through a shared reference; none
// retries `Interrupted`, and every failure is `io::Error::last_os_error()`. Single reads and
// writes are clamped to 2147483646 bytes and vectored ones to 1024 slices, so callers that
// loop (`read_to_end`, `write_all`) handle any size. Calls block as the descriptor does.
//
// `FileDesc` is not itself an `io::Read` / `io::Write` (it stays one 32-bit word); the types
// built on it implement those interfaces by calling these operations, and the generic
// algorithms accept it directly (`io::io_internal::read_to_end(fd, ...)`).
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"

#include <utility>

namespace vrel::sys::unix {

// One less than the largest 32-bit signed value: the most one `read` or `write` asks for.
inline constexpr usize READ_LIMIT = 0x7fffffff - 1;

}  // namespace vrel::sys::unix

namespace vrel::sys::unix::unix_internal {
[[noreturn]] VREL_COLD VREL_API void invalid_fd_fail(const Location& loc);
}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix {

class VREL_API FileDesc {
 public:
  using trivially_relocatable = void;

  // Takes ownership of `fd` (not -1).
  static FileDesc new_(i32 fd, Location loc = {}) {
    if (VREL_UNLIKELY(fd == -1)) unix_internal::invalid_fd_fail(loc);
    return FileDesc(fd);
  }

  FileDesc(FileDesc&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  FileDesc& operator=(FileDesc&& o) noexcept {
    if (this != &o) {
      close_now();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  FileDesc(const FileDesc&) = delete;
  FileDesc& operator=(const FileDesc&) = delete;
  ~FileDesc() { close_now(); }

  // The descriptor number.
  i32 raw() const noexcept { return fd_; }
  // Gives up ownership: the descriptor stays open.
  i32 into_raw() && noexcept { return std::exchange(fd_, -1); }

  io::Result<usize> read(SliceMut<u8> buf) const;
  io::Result<usize> read_vectored(SliceMut<io::IoSliceMut> bufs) const;
  bool is_read_vectored() const noexcept { return true; }
  // Reads never look at the destination's old bytes.
  io::Initializer initializer() const noexcept { return io::Initializer::nop(); }
  io::Result<usize> read_to_end(Vec<u8>& buf) const;
  io::Result<usize> read_at(SliceMut<u8> buf, u64 offset) const;

  io::Result<usize> write(Slice<u8> buf) const;
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) const;
  bool is_write_vectored() const noexcept { return true; }
  io::Result<usize> write_at(Slice<u8> buf, u64 offset) const;
  // Nothing is buffered here.
  io::Result<Unit> flush() const noexcept { return Ok(); }

  // Sets close-on-exec.
  io::Result<Unit> set_cloexec() const;
  // Sets or clears non-blocking mode (one call when the flag is already as asked).
  io::Result<Unit> set_nonblocking(bool nonblocking) const;
  // A new descriptor for the same open file, close-on-exec set atomically.
  io::Result<FileDesc> duplicate() const;

 private:
  explicit FileDesc(i32 fd) noexcept : fd_(fd) {}
  void close_now() noexcept;

  i32 fd_;
};

static_assert(sizeof(FileDesc) == 4);

}  // namespace vrel::sys::unix

namespace vrel {
// FileDesc { fd: 3 }
template <>
struct fmt::Debug<sys::unix::FileDesc> {
  VREL_API static fmt::Result fmt(const sys::unix::FileDesc& d, fmt::Formatter& f);
};
}  // namespace vrel
