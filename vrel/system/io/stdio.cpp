#include "vrel/system/io/stdio.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/system/io/capture.h"
#include "vrel/system/sync/once.h"
#include "vrel/system/sys_common/at_exit.h"

#include <new>

namespace vrel::io {

namespace io_internal {
namespace {

// A process-wide value made on first use, in place, and never released (so that it stays
// usable during shutdown and in other threads still running at exit). Constant-initialized:
// `once_` all zero (INCOMPLETE), the storage untouched until `init` runs.
template <class T>
class Instance {
 public:
  constexpr Instance() noexcept = default;

  // The value, made by `make(place)` (which constructs a `T` at `place`) on the first call.
  template <class F>
  VREL_INLINE const T& get_or_init(F&& make) {
    if (VREL_UNLIKELY(!once_.is_completed())) once_.call_once([&] { make(static_cast<void*>(storage_)); });
    return *ptr();
  }
  // The value, when it has been made.
  const T* get() const noexcept { return once_.is_completed() ? ptr() : nullptr; }

 private:
  const T* ptr() const noexcept { return std::launder(reinterpret_cast<const T*>(storage_)); }

  sync::Once once_;
  alignas(T) unsigned char storage_[sizeof(T)] = {};
};

constinit Instance<StdinInstance> STDIN_INSTANCE;
constinit Instance<StdoutInstance> STDOUT_INSTANCE;
constinit Instance<StderrInstance> STDERR_INSTANCE;

const StdinInstance& stdin_instance() {
  return STDIN_INSTANCE.get_or_init(
      [](void* place) { new (place) StdinInstance(std::in_place, STDIN_BUF_SIZE, stdin_raw()); });
}

const StdoutInstance& stdout_instance() {
  return STDOUT_INSTANCE.get_or_init([](void* place) {
    // When the exit hooks have already run, nothing would ever send a buffered partial line:
    // standard output made that late starts unbuffered, as it would be after the shutdown.
    const bool hooked = sys_common::at_exit([] { stdout_cleanup(); });
    const usize cap = hooked ? STDOUT_BUF_SIZE : 0;
    StdoutInstance* m = new (place) StdoutInstance(std::in_place, std::in_place, cap, stdout_raw());
    // The recursive mutex is made at its final address, as the platform requires.
    m->init();
  });
}

const StderrInstance& stderr_instance() {
  return STDERR_INSTANCE.get_or_init([](void* place) {
    StderrInstance* m = new (place) StderrInstance(std::in_place, std::in_place, stderr_raw());
    m->init();
  });
}

// `write_fmt` of a locked output stream: the text sink borrows the cell once per piece of
// text, so a formatting function that prints in between (the lock is reentrant) finds the
// cell free.
template <class Cell>
class CellAdaptor final : public fmt::Write {
 public:
  explicit CellAdaptor(const Cell& cell) noexcept : cell_(cell), error(Ok()) {}
  fmt::Result write_str(Str s) override {
    Result<Unit> r = cell_.borrow_mut()->write_all(s.as_bytes());
    if (VREL_LIKELY(r.is_ok())) return Ok();
    error = std::move(r);
    return Err(fmt::Error{});
  }

 private:
  const Cell& cell_;

 public:
  Result<Unit> error;
};

template <class Cell>
Result<Unit> write_fmt_to(const Cell& cell, const fmt::Arguments& args) {
  CellAdaptor<Cell> out(cell);
  if (VREL_LIKELY(fmt::write(out, args).is_ok())) return Ok();
  if (out.error.is_err()) return std::move(out.error);
  return Err(io_internal::formatter_error());
}

[[noreturn]] VREL_COLD void print_failed(Str label, const Error& e) {
  VREL_PANIC("failed printing to {}: {}", label, e);
}

}  // namespace
}  // namespace io_internal

using namespace io_internal;

// ---- Standard input ------------------------------------------------------------------------

Stdin stdin() { return Stdin(stdin_instance()); }

StdinLock Stdin::lock() const { return StdinLock(sync::ignore_poison(inner_->lock())); }
Result<usize> Stdin::read_line(String& buf) const { return lock().read_line(buf); }
Lines<StdinLock> Stdin::lines() const { return io::lines(lock()); }

Result<usize> Stdin::read(SliceMut<u8> buf) { return lock().read(buf); }
Result<usize> Stdin::read_vectored(SliceMut<IoSliceMut> bufs) { return lock().read_vectored(bufs); }
// (Fixed by the stream types: no need to wait for the lock to ask.)
bool Stdin::is_read_vectored() const { return StdinRaw().is_read_vectored(); }
Initializer Stdin::initializer() const { return Initializer::nop(); }
Result<usize> Stdin::read_to_end(Vec<u8>& buf) { return lock().read_to_end(buf); }
Result<usize> Stdin::read_to_string(String& buf) { return lock().read_to_string(buf); }
Result<Unit> Stdin::read_exact(SliceMut<u8> buf) { return lock().read_exact(buf); }

Result<usize> StdinLock::read(SliceMut<u8> buf) { return inner_->read(buf); }
Result<usize> StdinLock::read_vectored(SliceMut<IoSliceMut> bufs) { return inner_->read_vectored(bufs); }
bool StdinLock::is_read_vectored() const { return inner_->is_read_vectored(); }
Initializer StdinLock::initializer() const { return inner_->initializer(); }
Result<usize> StdinLock::read_to_end(Vec<u8>& buf) { return inner_->read_to_end(buf); }
Result<usize> StdinLock::read_to_string(String& buf) { return inner_->read_to_string(buf); }
Result<Unit> StdinLock::read_exact(SliceMut<u8> buf) { return inner_->read_exact(buf); }
Result<Slice<u8>> StdinLock::fill_buf() { return inner_->fill_buf(); }
void StdinLock::consume(usize amt) { inner_->consume(amt); }
Result<usize> StdinLock::read_until(u8 delim, Vec<u8>& buf) { return inner_->read_until(delim, buf); }
Result<usize> StdinLock::read_line(String& buf) { return inner_->read_line(buf); }

// ---- Standard output -----------------------------------------------------------------------

Stdout stdout() { return Stdout(stdout_instance()); }

StdoutLock Stdout::lock() const { return StdoutLock(inner_->lock()); }

Result<usize> Stdout::write(Slice<u8> buf) { return lock().write(buf); }
Result<usize> Stdout::write_vectored(Slice<IoSlice> bufs) { return lock().write_vectored(bufs); }
bool Stdout::is_write_vectored() const { return StdoutRaw().is_write_vectored(); }
Result<Unit> Stdout::flush() { return lock().flush(); }
Result<Unit> Stdout::write_all(Slice<u8> buf) { return lock().write_all(buf); }
Result<Unit> Stdout::write_all_vectored(SliceMut<IoSlice> bufs) { return lock().write_all_vectored(bufs); }
Result<Unit> Stdout::write_fmt(const fmt::Arguments& args) { return lock().write_fmt(args); }

Result<usize> StdoutLock::write(Slice<u8> buf) { return inner_->borrow_mut()->write(buf); }
Result<usize> StdoutLock::write_vectored(Slice<IoSlice> bufs) { return inner_->borrow_mut()->write_vectored(bufs); }
bool StdoutLock::is_write_vectored() const { return StdoutRaw().is_write_vectored(); }
Result<Unit> StdoutLock::flush() { return inner_->borrow_mut()->flush(); }
Result<Unit> StdoutLock::write_all(Slice<u8> buf) { return inner_->borrow_mut()->write_all(buf); }
Result<Unit> StdoutLock::write_all_vectored(SliceMut<IoSlice> bufs) {
  return inner_->borrow_mut()->write_all_vectored(bufs);
}
Result<Unit> StdoutLock::write_fmt(const fmt::Arguments& args) { return write_fmt_to(*inner_, args); }

void stdout_cleanup() {
  const StdoutInstance* inst = STDOUT_INSTANCE.get();
  if (inst == nullptr) return;
  // Never wait at shutdown: a lock still held (by a thread still running, or by a guard that
  // was never released) means its holder owns the buffer, and nothing is done.
  Option<sync::ReentrantMutexGuard<StdoutCell>> g = inst->try_lock();
  if (g.is_none()) return;
  // Replacing the writer releases the old one, which sends its buffered bytes (errors are
  // ignored; nothing is sent when its inner writer had panicked). From now on each write
  // reaches the descriptor directly.
  *(*g)->borrow_mut() = StdoutWriter(0, stdout_raw());
}

// ---- Standard error ------------------------------------------------------------------------

Stderr stderr() { return Stderr(stderr_instance()); }

StderrLock Stderr::lock() const { return StderrLock(inner_->lock()); }

Result<usize> Stderr::write(Slice<u8> buf) { return lock().write(buf); }
Result<usize> Stderr::write_vectored(Slice<IoSlice> bufs) { return lock().write_vectored(bufs); }
bool Stderr::is_write_vectored() const { return StderrRaw().is_write_vectored(); }
Result<Unit> Stderr::flush() { return lock().flush(); }
Result<Unit> Stderr::write_all(Slice<u8> buf) { return lock().write_all(buf); }
Result<Unit> Stderr::write_all_vectored(SliceMut<IoSlice> bufs) { return lock().write_all_vectored(bufs); }
Result<Unit> Stderr::write_fmt(const fmt::Arguments& args) { return lock().write_fmt(args); }

Result<usize> StderrLock::write(Slice<u8> buf) { return inner_->borrow_mut()->write(buf); }
Result<usize> StderrLock::write_vectored(Slice<IoSlice> bufs) { return inner_->borrow_mut()->write_vectored(bufs); }
bool StderrLock::is_write_vectored() const { return StderrRaw().is_write_vectored(); }
Result<Unit> StderrLock::flush() { return inner_->borrow_mut()->flush(); }
Result<Unit> StderrLock::write_all(Slice<u8> buf) { return inner_->borrow_mut()->write_all(buf); }
Result<Unit> StderrLock::write_all_vectored(SliceMut<IoSlice> bufs) {
  return inner_->borrow_mut()->write_all_vectored(bufs);
}
Result<Unit> StderrLock::write_fmt(const fmt::Arguments& args) { return write_fmt_to(*inner_, args); }

// ---- Printing ------------------------------------------------------------------------------

void _print(const fmt::Arguments& args) {
  if (VREL_UNLIKELY(print_to_buffer_if_capture_used(args))) return;
  Result<Unit> r = stdout().write_fmt(args);
  if (VREL_UNLIKELY(r.is_err())) print_failed("stdout", r.unwrap_err_unchecked());
}

void _eprint(const fmt::Arguments& args) {
  if (VREL_UNLIKELY(print_to_buffer_if_capture_used(args))) return;
  Result<Unit> r = stderr().write_fmt(args);
  if (VREL_UNLIKELY(r.is_err())) print_failed("stderr", r.unwrap_err_unchecked());
}

}  // namespace vrel::io

namespace vrel::fmt {
Result Debug<io::Stdin>::fmt(const io::Stdin&, Formatter& f) { return f.debug_struct("Stdin").finish_non_exhaustive(); }
Result Debug<io::StdinLock>::fmt(const io::StdinLock&, Formatter& f) {
  return f.debug_struct("StdinLock").finish_non_exhaustive();
}
Result Debug<io::Stdout>::fmt(const io::Stdout&, Formatter& f) { return f.debug_struct("Stdout").finish_non_exhaustive(); }
Result Debug<io::StdoutLock>::fmt(const io::StdoutLock&, Formatter& f) {
  return f.debug_struct("StdoutLock").finish_non_exhaustive();
}
Result Debug<io::Stderr>::fmt(const io::Stderr&, Formatter& f) { return f.debug_struct("Stderr").finish_non_exhaustive(); }
Result Debug<io::StderrLock>::fmt(const io::StderrLock&, Formatter& f) {
  return f.debug_struct("StderrLock").finish_non_exhaustive();
}
}  // namespace vrel::fmt
