// The parent's ends of a child's piped standard streams: `ChildStdin` (write to it),
// `ChildStdout` and `ChildStderr` (read from them).
//
//   vrel::process::Child c = VREL_TRY(vrel::process::Command("/bin/cat").stdin(vrel::process::Stdio::piped()).spawn());
//   VREL_TRY(c.stdin->write_all(bytes));   c.stdin = vrel::None;   // the child sees the end
//
// Each owns its end of the pipe and closes it when released; releasing `ChildStdin` is how the
// child is told its input is over. Reads and writes block as the pipe does (a read waits for
// the child to write or end; a write waits while the pipe is full) and are single calls on the
// descriptor, through the `io::Read` and `io::Write` interfaces and their algorithms. Writing
// after the child has gone fails with `BrokenPipe`. Each can become the stream of another
// command (`Stdio::from`), which takes the descriptor over. Debug: ChildStdin { .. },
// ChildStdout { .. }, ChildStderr { .. }.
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
#include "vrel/system/io/write.h"
#include "vrel/system/sys/unix/process/pipe.h"

#include <utility>

namespace vrel::process {

using sys::unix::process::AnonPipe;

class VREL_API ChildStdin final : public io::Write {
 public:
  explicit ChildStdin(AnonPipe&& p) noexcept : inner_(std::move(p)) {}
  ChildStdin(ChildStdin&&) noexcept = default;
  ChildStdin& operator=(ChildStdin&&) noexcept = default;

  io::Result<usize> write(Slice<u8> buf) override { return inner_.write(buf); }
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) override { return inner_.write_vectored(bufs); }
  bool is_write_vectored() const override { return true; }
  io::Result<Unit> flush() override { return Ok(); }

  i32 as_raw_fd() const noexcept { return inner_.raw(); }
  const AnonPipe& as_inner() const noexcept { return inner_; }
  AnonPipe into_inner() && noexcept { return std::move(inner_); }

 private:
  AnonPipe inner_;
};

// `ChildStdout` and `ChildStderr`: the same reader under two names.
template <int STREAM>
class VREL_API ChildOutput final : public io::Read {
 public:
  explicit ChildOutput(AnonPipe&& p) noexcept : inner_(std::move(p)) {}
  ChildOutput(ChildOutput&&) noexcept = default;
  ChildOutput& operator=(ChildOutput&&) noexcept = default;

  io::Result<usize> read(SliceMut<u8> buf) override { return inner_.read(buf); }
  io::Result<usize> read_vectored(SliceMut<io::IoSliceMut> bufs) override { return inner_.read_vectored(bufs); }
  bool is_read_vectored() const override { return true; }
  // Reads only write into the destination.
  io::Initializer initializer() const override { return io::Initializer::nop(); }
  io::Result<usize> read_to_end(Vec<u8>& buf) override { return inner_.read_to_end(buf); }

  i32 as_raw_fd() const noexcept { return inner_.raw(); }
  const AnonPipe& as_inner() const noexcept { return inner_; }
  AnonPipe into_inner() && noexcept { return std::move(inner_); }

 private:
  AnonPipe inner_;
};

using ChildStdout = ChildOutput<1>;
using ChildStderr = ChildOutput<2>;

}  // namespace vrel::process

namespace vrel {
template <>
struct fmt::Debug<process::ChildStdin> {
  static fmt::Result fmt(const process::ChildStdin&, fmt::Formatter& f) { return f.write_str("ChildStdin { .. }"); }
};
template <>
struct fmt::Debug<process::ChildStdout> {
  static fmt::Result fmt(const process::ChildStdout&, fmt::Formatter& f) { return f.write_str("ChildStdout { .. }"); }
};
template <>
struct fmt::Debug<process::ChildStderr> {
  static fmt::Result fmt(const process::ChildStderr&, fmt::Formatter& f) { return f.write_str("ChildStderr { .. }"); }
};
}  // namespace vrel
