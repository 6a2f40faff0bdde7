// The process's standard streams as shared handles: `stdin()` buffered behind a mutex,
// `stdout()` line-buffered behind a reentrant lock, `stderr()` unbuffered behind a reentrant
// lock; and the print entry points `_print` / `_eprint` under the print front.
//
//   vrel::String line;   (void)vrel::io::stdin().read_line(line);
//   { vrel::io::StdoutLock out = vrel::io::stdout().lock();   (void)out.write_all(a);   (void)out.write_all(b); }
//
// Each stream is one process-wide instance, made on first use and never released; the handles
// only point at it, may be copied and used from any thread. An operation on a handle takes the
// lock for that one call; a lock (`StdinLock`, `StdoutLock`, `StderrLock`) holds it until
// released, so several writes come out together. `write_fmt` takes the lock once for the
// whole formatted text. Output locks are reentrant: a thread that holds one may lock (and
// print) again, for example from inside a formatting function; the writer itself is then
// borrowed once per call, and a second use while a call is running on the same thread panics
// with "already borrowed". Standard input ignores a poisoned lock.
//
// Standard output keeps at most 1024 bytes and sends every complete line at once; what is left
// of a last partial line is sent at shutdown (the exit hooks of a program started by the
// runtime, also through `process::exit`), after which standard output is unbuffered. The
// shutdown flush never blocks: if the lock is held then, it does nothing. A closed standard
// descriptor is not an error: writes vanish, reads see the end.
//
// `_print` and `_eprint` write to the calling thread's output capture when it has one
// (see "vrel/system/io/capture.h"), else to standard output or error, and panic with "failed
// printing to stdout: " (or "stderr: ") and the error when writing fails.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/cell/ref_cell.h"
#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/adapters.h"
#include "vrel/system/io/buf_read.h"
#include "vrel/system/io/buffered/buf_reader.h"
#include "vrel/system/io/buffered/line_writer.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/stdio_raw.h"
#include "vrel/system/io/write.h"
#include "vrel/system/sync/mutex.h"
#include "vrel/system/sync/remutex.h"

namespace vrel::io {

// The size of standard input's buffer.
inline constexpr usize STDIN_BUF_SIZE = DEFAULT_BUF_SIZE;
// The size of standard output's buffer.
inline constexpr usize STDOUT_BUF_SIZE = 1024;

namespace io_internal {
using StdinBuffer = io::BufReader<StdinRaw>;
using StdinInstance = sync::Mutex<StdinBuffer>;
using StdoutWriter = LineWriter<StdoutRaw>;
using StdoutCell = cell::RefCell<StdoutWriter>;
using StdoutInstance = sync::ReentrantMutex<StdoutCell>;
using StderrCell = cell::RefCell<StderrRaw>;
using StderrInstance = sync::ReentrantMutex<StderrCell>;
}  // namespace io_internal

class Stdin;
class StdinLock;
class Stdout;
class StdoutLock;
class Stderr;
class StderrLock;

// The handles; the first call makes the stream's instance.
VREL_API Stdin stdin();
VREL_API Stdout stdout();
VREL_API Stderr stderr();

// Standard input: each operation locks the shared buffered reader for its own length.
class VREL_API Stdin final : public Read {
 public:
  // The lock, entered even when poisoned; blocks while another thread holds it.
  StdinLock lock() const;
  // Locks, then appends the next line (with its newline) when it is UTF-8.
  Result<usize> read_line(String& buf) const;
  // Locks for as long as the lines are read: the lines without their line ends.
  Lines<StdinLock> lines() const;

  Result<usize> read(SliceMut<u8> buf) override;
  Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) override;
  bool is_read_vectored() const override;
  Initializer initializer() const override;
  Result<usize> read_to_end(Vec<u8>& buf) override;
  Result<usize> read_to_string(String& buf) override;
  Result<Unit> read_exact(SliceMut<u8> buf) override;

  i32 as_raw_fd() const noexcept { return sys::unix::stdio::STDIN_FD; }

 private:
  friend Stdin stdin();
  explicit Stdin(const io_internal::StdinInstance& inner) noexcept : inner_(&inner) {}
  const io_internal::StdinInstance* inner_;
};

// Standard input, locked: its buffered reader, for one thread at a time.
class VREL_API StdinLock final : public BufRead {
 public:
  StdinLock(StdinLock&&) noexcept = default;

  Result<usize> read(SliceMut<u8> buf) override;
  Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) override;
  bool is_read_vectored() const override;
  Initializer initializer() const override;
  Result<usize> read_to_end(Vec<u8>& buf) override;
  Result<usize> read_to_string(String& buf) override;
  Result<Unit> read_exact(SliceMut<u8> buf) override;
  Result<Slice<u8>> fill_buf() override;
  void consume(usize amt) override;
  Result<usize> read_until(u8 delim, Vec<u8>& buf) override;
  Result<usize> read_line(String& buf) override;

  i32 as_raw_fd() const noexcept { return sys::unix::stdio::STDIN_FD; }

 private:
  friend class Stdin;
  explicit StdinLock(sync::MutexGuard<io_internal::StdinBuffer>&& g) noexcept : inner_(std::move(g)) {}
  sync::MutexGuard<io_internal::StdinBuffer> inner_;
};

// Standard output, locked: the line writer, for one thread (which may lock it again).
class VREL_API StdoutLock final : public Write {
 public:
  StdoutLock(StdoutLock&&) noexcept = default;

  Result<usize> write(Slice<u8> buf) override;
  Result<usize> write_vectored(Slice<IoSlice> bufs) override;
  bool is_write_vectored() const override;
  Result<Unit> flush() override;
  Result<Unit> write_all(Slice<u8> buf) override;
  Result<Unit> write_all_vectored(SliceMut<IoSlice> bufs) override;
  Result<Unit> write_fmt(const fmt::Arguments& args) override;

  i32 as_raw_fd() const noexcept { return sys::unix::stdio::STDOUT_FD; }

 private:
  friend class Stdout;
  explicit StdoutLock(sync::ReentrantMutexGuard<io_internal::StdoutCell>&& g) noexcept : inner_(std::move(g)) {}
  sync::ReentrantMutexGuard<io_internal::StdoutCell> inner_;
};

// Standard output: each operation locks for its own length.
class VREL_API Stdout final : public Write {
 public:
  // Blocks while another thread holds the lock; the thread holding it gets in at once.
  StdoutLock lock() const;

  Result<usize> write(Slice<u8> buf) override;
  Result<usize> write_vectored(Slice<IoSlice> bufs) override;
  bool is_write_vectored() const override;
  Result<Unit> flush() override;
  Result<Unit> write_all(Slice<u8> buf) override;
  Result<Unit> write_all_vectored(SliceMut<IoSlice> bufs) override;
  Result<Unit> write_fmt(const fmt::Arguments& args) override;

  i32 as_raw_fd() const noexcept { return sys::unix::stdio::STDOUT_FD; }

 private:
  friend Stdout stdout();
  explicit Stdout(const io_internal::StdoutInstance& inner) noexcept : inner_(&inner) {}
  const io_internal::StdoutInstance* inner_;
};

// Standard error, locked.
class VREL_API StderrLock final : public Write {
 public:
  StderrLock(StderrLock&&) noexcept = default;

  Result<usize> write(Slice<u8> buf) override;
  Result<usize> write_vectored(Slice<IoSlice> bufs) override;
  bool is_write_vectored() const override;
  Result<Unit> flush() override;
  Result<Unit> write_all(Slice<u8> buf) override;
  Result<Unit> write_all_vectored(SliceMut<IoSlice> bufs) override;
  Result<Unit> write_fmt(const fmt::Arguments& args) override;

  i32 as_raw_fd() const noexcept { return sys::unix::stdio::STDERR_FD; }

 private:
  friend class Stderr;
  explicit StderrLock(sync::ReentrantMutexGuard<io_internal::StderrCell>&& g) noexcept : inner_(std::move(g)) {}
  sync::ReentrantMutexGuard<io_internal::StderrCell> inner_;
};

// Standard error: each operation locks for its own length; nothing is buffered.
class VREL_API Stderr final : public Write {
 public:
  StderrLock lock() const;

  Result<usize> write(Slice<u8> buf) override;
  Result<usize> write_vectored(Slice<IoSlice> bufs) override;
  bool is_write_vectored() const override;
  Result<Unit> flush() override;
  Result<Unit> write_all(Slice<u8> buf) override;
  Result<Unit> write_all_vectored(SliceMut<IoSlice> bufs) override;
  Result<Unit> write_fmt(const fmt::Arguments& args) override;

  i32 as_raw_fd() const noexcept { return sys::unix::stdio::STDERR_FD; }

 private:
  friend Stderr stderr();
  explicit Stderr(const io_internal::StderrInstance& inner) noexcept : inner_(&inner) {}
  const io_internal::StderrInstance* inner_;
};

// The print entry points: `args` to the thread's capture, else to standard output / error.
VREL_API void _print(const fmt::Arguments& args);
VREL_API void _eprint(const fmt::Arguments& args);

// The shutdown flush of standard output, registered with the exit hooks when standard output
// is first used: sends what is buffered and makes standard output unbuffered from then on.
// Does nothing when standard output was never used or its lock is held.
VREL_API void stdout_cleanup();

}  // namespace vrel::io

namespace vrel::fmt {
// Stdin { .. }, StdinLock { .. }, Stdout { .. }, StdoutLock { .. }, Stderr { .. }, StderrLock { .. }
template <>
struct Debug<io::Stdin> {
  VREL_API static Result fmt(const io::Stdin&, Formatter& f);
};
template <>
struct Debug<io::StdinLock> {
  VREL_API static Result fmt(const io::StdinLock&, Formatter& f);
};
template <>
struct Debug<io::Stdout> {
  VREL_API static Result fmt(const io::Stdout&, Formatter& f);
};
template <>
struct Debug<io::StdoutLock> {
  VREL_API static Result fmt(const io::StdoutLock&, Formatter& f);
};
template <>
struct Debug<io::Stderr> {
  VREL_API static Result fmt(const io::Stderr&, Formatter& f);
};
template <>
struct Debug<io::StderrLock> {
  VREL_API static Result fmt(const io::StderrLock&, Formatter& f);
};
}  // namespace vrel::fmt
