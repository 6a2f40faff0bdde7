// `AnonPipe`: one end of an anonymous pipe, the way the process module connects a parent to a
// child's standard streams; `anon_pipe` makes a pair and `read2` drains two of them at once.
//
//   auto [r, w] = VREL_TRY(vrel::sys::unix::process::anon_pipe());
//   VREL_TRY(w.write(bytes));   vrel::usize n = VREL_TRY(r.read(buf));
//
// An `AnonPipe` owns its descriptor (a `FileDesc`) and closes it when released. Both ends of a
// new pair are close-on-exec from the call that makes them, so a child started by another
// thread at that moment can never inherit either end. Reads and writes are one call each and
// block as the pipe does; writing to a pipe whose reader is gone fails with `BrokenPipe` (the
// runtime ignores SIGPIPE). `read2` blocks until both writers have closed their ends; every
// failure is the platform's error.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/sys/unix/fd.h"

#include <utility>

namespace vrel::sys::unix::process {

class VREL_API AnonPipe {
 public:
  using trivially_relocatable = void;

  explicit AnonPipe(FileDesc&& fd) noexcept : inner_(std::move(fd)) {}

  io::Result<usize> read(SliceMut<u8> buf) const { return inner_.read(buf); }
  io::Result<usize> read_vectored(SliceMut<io::IoSliceMut> bufs) const { return inner_.read_vectored(bufs); }
  io::Result<usize> read_to_end(Vec<u8>& buf) const { return inner_.read_to_end(buf); }
  io::Result<usize> write(Slice<u8> buf) const { return inner_.write(buf); }
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) const { return inner_.write_vectored(bufs); }

  const FileDesc& fd() const noexcept { return inner_; }
  i32 raw() const noexcept { return inner_.raw(); }
  FileDesc into_fd() && noexcept { return std::move(inner_); }

 private:
  FileDesc inner_;
};

struct PipePair {
  AnonPipe read;
  AnonPipe write;
};

// A new pipe, both ends close-on-exec.
VREL_API io::Result<PipePair> anon_pipe();

// Reads both pipes to their ends into `v1` and `v2`, whichever has data first, so that a
// writer filling one of them never waits for the reader of the other. Both pipes are closed on
// return; on failure the bytes read so far stay in the buffers.
VREL_API io::Result<Unit> read2(AnonPipe p1, Vec<u8>& v1, AnonPipe p2, Vec<u8>& v2);

}  // namespace vrel::sys::unix::process
