// The platform's standard streams: descriptors 0, 1 and 2 as byte streams.
//
//   vrel::sys::unix::stdio::Stderr err;
//   (void)err.write_all(bytes);   // straight to descriptor 2: no buffer, no lock
//
// `Stdin`, `Stdout` and `Stderr` have no state: each operation is one call on its fixed
// descriptor through a descriptor owner that is never released, so the descriptor is never
// closed. Reads are clamped like every descriptor read; `Stdin` zero-fills spare capacity in
// `read_to_end` (the default); `Stdout` and `Stderr` write vectored; `flush` does nothing.
// Failures are the platform's, unchanged, EBADF for a closed descriptor included (the raw
// streams of "vrel/system/io/stdio_raw.h" turn that into success). Nothing is synchronized:
// concurrent writers may interleave at system-call granularity.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/write.h"

namespace vrel::sys::unix::stdio {

// The descriptors, by number.
inline constexpr i32 STDIN_FD = 0;
inline constexpr i32 STDOUT_FD = 1;
inline constexpr i32 STDERR_FD = 2;

class VREL_API Stdin final : public io::Read {
 public:
  Stdin() noexcept = default;
  static Stdin new_() noexcept { return Stdin(); }

  io::Result<usize> read(SliceMut<u8> buf) override;
  io::Result<usize> read_vectored(SliceMut<io::IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
};

class VREL_API Stdout final : public io::Write {
 public:
  Stdout() noexcept = default;
  static Stdout new_() noexcept { return Stdout(); }

  io::Result<usize> write(Slice<u8> buf) override;
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  io::Result<Unit> flush() override { return Ok(); }
};

class VREL_API Stderr final : public io::Write {
 public:
  Stderr() noexcept = default;
  // Always succeeds.
  static Stderr new_() noexcept { return Stderr(); }

  io::Result<usize> write(Slice<u8> buf) override;
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  io::Result<Unit> flush() override { return Ok(); }
};

// Whether `err` is the platform's "bad descriptor" error: what a closed standard descriptor gives.
VREL_API bool is_ebadf(const io::Error& err) noexcept;

// The stream the runtime's reports go to: a fresh `Stderr` (always there on this platform).
// Takes no lock and holds no buffer, so it is usable at any time, also while the process fails.
inline Stderr panic_output() noexcept { return Stderr(); }

}  // namespace vrel::sys::unix::stdio
