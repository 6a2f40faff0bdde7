// `File`, an open file, and `OpenOptions`, the ways to open one.
//
//   vrel::fs::File f = VREL_TRY(vrel::fs::File::options().read(true).write(true).create(true).open("log"));
//   VREL_TRY(f.write_all(bytes));   VREL_TRY(f.seek(vrel::io::SeekFrom::start(0)));
//
// A `File` owns one descriptor, close-on-exec, closed when the file is released. It is an
// `io::Read`, `io::Write` and `io::Seek`, and all three also work through a const reference
// (the position is the open file's own, shared with every duplicate); `flush` does nothing, as
// nothing is buffered. `read_at` and `write_at` leave the position alone. `File::open` opens
// for reading; `File::create` for writing, creating the file or emptying an existing one.
//
// `OpenOptions` switches: read, write, append, truncate, create, create_new (all off), a mode
// for a new file (0o666, less the process's umask) and custom flags for open(2) (their access
// bits are ignored). No access at all, and truncate/create/create_new without write or append,
// and append with truncate but without create_new, fail with the `Os` error EINVAL before any
// call. Opening blocks as the file system does; `sync_all` blocks until the device has the data.
//
// Debug: File { fd: .., path: .., read: .., write: .. } (path, read and write when the
// platform can tell); OpenOptions(OpenOptions { read: .., .. }).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/fs/metadata.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/seek.h"
#include "vrel/system/io/write.h"
#include "vrel/system/path/path.h"
#include "vrel/system/sys/unix/fd.h"
#include "vrel/system/sys/unix/fs.h"

#include <utility>

namespace vrel::fs {

class File;

class VREL_API OpenOptions {
 public:
  OpenOptions() noexcept = default;
  static OpenOptions new_() noexcept { return OpenOptions(); }

  OpenOptions& read(bool v) noexcept { inner_.read(v); return *this; }
  OpenOptions& write(bool v) noexcept { inner_.write(v); return *this; }
  OpenOptions& append(bool v) noexcept { inner_.append(v); return *this; }
  OpenOptions& truncate(bool v) noexcept { inner_.truncate(v); return *this; }
  OpenOptions& create(bool v) noexcept { inner_.create(v); return *this; }
  OpenOptions& create_new(bool v) noexcept { inner_.create_new(v); return *this; }
  OpenOptions& mode(u32 m) noexcept { inner_.mode(m); return *this; }
  OpenOptions& custom_flags(i32 flags) noexcept { inner_.custom_flags(flags); return *this; }

  io::Result<File> open(path::Path p) const;

  const sys::unix::fs::OpenOptions& as_inner() const noexcept { return inner_; }

 private:
  sys::unix::fs::OpenOptions inner_;
};

class VREL_API File final : public io::Read, public io::Write, public io::Seek {
 public:
  using trivially_relocatable = void;

  // Read-only.
  static io::Result<File> open(path::Path p);
  // Write-only, created if missing, emptied if present.
  static io::Result<File> create(path::Path p);
  static OpenOptions options() noexcept { return OpenOptions(); }

  File(File&&) noexcept = default;
  File& operator=(File&&) noexcept = default;

  // Both the full flush of data and status to stable storage.
  io::Result<Unit> sync_all() const { return inner_.fsync(); }
  io::Result<Unit> sync_data() const { return inner_.datasync(); }
  io::Result<Unit> set_len(u64 size) const { return inner_.truncate(size); }
  io::Result<Metadata> metadata() const;
  io::Result<File> try_clone() const;
  io::Result<Unit> set_permissions(const Permissions& perm) const { return inner_.set_permissions(perm.as_inner()); }

  io::Result<usize> read_at(SliceMut<u8> buf, u64 offset) const { return inner_.read_at(buf, offset); }
  io::Result<usize> write_at(Slice<u8> buf, u64 offset) const { return inner_.write_at(buf, offset); }

  // io::Read.
  io::Result<usize> read(SliceMut<u8> buf) override { return inner_.read(buf); }
  io::Result<usize> read_vectored(SliceMut<io::IoSliceMut> bufs) override { return inner_.read_vectored(bufs); }
  bool is_read_vectored() const override { return true; }
  io::Initializer initializer() const override { return io::Initializer::nop(); }
  io::Result<usize> read_to_end(Vec<u8>& buf) override { return inner_.read_to_end(buf); }
  // io::Write.
  io::Result<usize> write(Slice<u8> buf) override { return inner_.write(buf); }
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) override { return inner_.write_vectored(bufs); }
  bool is_write_vectored() const override { return true; }
  io::Result<Unit> flush() override { return Ok(); }
  // io::Seek.
  io::Result<u64> seek(io::SeekFrom pos) override { return inner_.seek(pos); }

  // The same through a const reference.
  io::Result<usize> read(SliceMut<u8> buf) const { return inner_.read(buf); }
  io::Result<usize> read_vectored(SliceMut<io::IoSliceMut> bufs) const { return inner_.read_vectored(bufs); }
  io::Result<usize> read_to_end(Vec<u8>& buf) const { return inner_.read_to_end(buf); }
  io::Result<usize> write(Slice<u8> buf) const { return inner_.write(buf); }
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) const { return inner_.write_vectored(bufs); }
  io::Result<Unit> flush() const { return Ok(); }
  io::Result<u64> seek(io::SeekFrom pos) const { return inner_.seek(pos); }

  i32 as_raw_fd() const noexcept { return inner_.fd().raw(); }
  i32 into_raw_fd() && noexcept { return std::move(inner_).into_fd().into_raw(); }
  // Takes ownership of `fd` (not -1).
  static File from_raw_fd(i32 fd, Location loc = {}) { return File(sys::unix::fs::File(sys::unix::FileDesc::new_(fd, loc))); }

  const sys::unix::fs::File& as_inner() const noexcept { return inner_; }
  sys::unix::fs::File into_inner() && noexcept { return std::move(inner_); }
  static File from_inner(sys::unix::fs::File f) noexcept { return File(std::move(f)); }

 private:
  explicit File(sys::unix::fs::File f) noexcept : inner_(std::move(f)) {}
  sys::unix::fs::File inner_;
};

}  // namespace vrel::fs

namespace vrel {
template <>
struct fmt::Debug<fs::File> {
  static fmt::Result fmt(const fs::File& file, fmt::Formatter& f) {
    return fmt::Debug<sys::unix::fs::File>::fmt(file.as_inner(), f);
  }
};
template <>
struct fmt::Debug<fs::OpenOptions> {
  VREL_API static fmt::Result fmt(const fs::OpenOptions& o, fmt::Formatter& f);
};
}  // namespace vrel
