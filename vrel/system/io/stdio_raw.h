// The raw standard streams: the platform streams with a closed descriptor treated as a stream
// that accepts everything and yields nothing.
//
//   vrel::io::StdoutRaw out = vrel::io::stdout_raw();
//   (void)out.write_all(bytes);   // unbuffered; with descriptor 1 closed, a silent success
//
// When an operation fails with the platform's "bad descriptor" error (EBADF: the descriptor
// is closed), the failure becomes a fixed success (`handle_ebadf`):
//   read, read_vectored, read_to_end, read_to_string       0 bytes (end of stream)
//   write, write_vectored                                  every byte offered
//   write_all, write_all_vectored, write_fmt, flush        success
// Every other failure is reported unchanged. No buffer and no lock: concurrent writers may
// interleave at system-call granularity. The standard streams' process-wide handles are built
// on these. `StdinRaw` reads never look at the destination's old bytes (no zeroing needed).
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/write.h"
#include "vrel/system/sys/unix/stdio.h"

#include <utility>

namespace vrel::io {

// `r`, or `Ok(value)` in place of an EBADF failure.
template <class T>
Result<T> handle_ebadf(Result<T> r, T value) {
  if (VREL_UNLIKELY(r.is_err()) && sys::unix::stdio::is_ebadf(r.unwrap_err_unchecked())) return Ok(std::move(value));
  return r;
}

class VREL_API StdinRaw final : public Read {
 public:
  Result<usize> read(SliceMut<u8> buf) override;
  Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
  Initializer initializer() const override { return Initializer::nop(); }
  Result<usize> read_to_end(Vec<u8>& buf) override;
  Result<usize> read_to_string(String& buf) override;

 private:
  sys::unix::stdio::Stdin inner_;
};

namespace io_internal {
template <i32 FD>
struct Platform;
template <>
struct Platform<sys::unix::stdio::STDOUT_FD> {
  using Stream = sys::unix::stdio::Stdout;
  static constexpr const char* NAME = "StdoutRaw";
};
template <>
struct Platform<sys::unix::stdio::STDERR_FD> {
  using Stream = sys::unix::stdio::Stderr;
  static constexpr const char* NAME = "StderrRaw";
};
}  // namespace io_internal

// The raw writer of standard output (FD 1) or standard error (FD 2).
template <i32 FD>
class RawWriter final : public Write {
 public:
  static constexpr i32 DESCRIPTOR = FD;

  Result<usize> write(Slice<u8> buf) override;
  Result<usize> write_vectored(Slice<IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  Result<Unit> flush() override;
  Result<Unit> write_all(Slice<u8> buf) override;
  Result<Unit> write_all_vectored(SliceMut<IoSlice> bufs) override;
  Result<Unit> write_fmt(const fmt::Arguments& args) override;

 private:
  typename io_internal::Platform<FD>::Stream inner_;
};

using StdoutRaw = RawWriter<sys::unix::stdio::STDOUT_FD>;
using StderrRaw = RawWriter<sys::unix::stdio::STDERR_FD>;
// (Compiled once, in the library.)
extern template class VREL_API RawWriter<sys::unix::stdio::STDOUT_FD>;
extern template class VREL_API RawWriter<sys::unix::stdio::STDERR_FD>;

// The raw streams of descriptors 0, 1 and 2. They never fail.
inline StdinRaw stdin_raw() noexcept { return StdinRaw(); }
inline StdoutRaw stdout_raw() noexcept { return StdoutRaw(); }
inline StderrRaw stderr_raw() noexcept { return StderrRaw(); }

}  // namespace vrel::io

namespace vrel::fmt {
// StdinRaw { .. }, StdoutRaw { .. }, StderrRaw { .. }
template <>
struct Debug<io::StdinRaw> {
  VREL_API static Result fmt(const io::StdinRaw&, Formatter& f);
};
template <i32 FD>
struct Debug<io::RawWriter<FD>> {
  static Result fmt(const io::RawWriter<FD>&, Formatter& f) {
    return f.debug_struct(io::io_internal::Platform<FD>::NAME).finish_non_exhaustive();
  }
};
}  // namespace vrel::fmt
