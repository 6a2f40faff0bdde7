// The default operations of the byte-stream interfaces and their fixed errors.
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/panicking.h"
#include "vrel/system/io/buf_read.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/seek.h"
#include "vrel/system/io/write.h"

namespace vrel::io {

namespace io_internal {
void read_overflow_fail() { panicking::panic("assertion failed: n <= buf.len()", Location{}); }
Error invalid_utf8() { return Error::new_(ErrorKind::InvalidData, "stream did not contain valid UTF-8"); }
Error unexpected_eof() { return Error::new_(ErrorKind::UnexpectedEof, "failed to fill whole buffer"); }
}  // namespace io_internal

namespace io_internal {
Error write_zero() { return Error::new_(ErrorKind::WriteZero, "failed to write whole buffer"); }
Error formatter_error() { return Error::new_(ErrorKind::Other, "formatter error"); }
}  // namespace io_internal

// ---- Read ----------------------------------------------------------------------------------

Read::~Read() noexcept(false) {}

Result<usize> Read::read_vectored(SliceMut<IoSliceMut> bufs) { return io_internal::read_vectored_first(*this, bufs); }
// Stays in step with `read_vectored`: a reader that overrides one should override the other, as
// `StdinRaw` does.
bool Read::is_read_vectored() const { return false; }
// Zeroing is the default because a reader might look at the destination's old bytes; return
// `nop()` only from a reader whose `read` never does.
Initializer Read::initializer() const { return Initializer::zeroing(); }
Result<usize> Read::read_to_end(Vec<u8>& buf) { return io_internal::read_to_end(*this, buf, initializer()); }
// The lambda calls the virtual `read_to_end`, so a reader that replaces only that operation has
// its version used for strings too.
Result<usize> Read::read_to_string(String& buf) {
  return io_internal::append_to_string(buf, [this](Vec<u8>& b) { return read_to_end(b); });
}
Result<Unit> Read::read_exact(SliceMut<u8> buf) { return io_internal::read_exact(*this, buf); }

// ---- BufRead -------------------------------------------------------------------------------

Result<usize> BufRead::read_until(u8 delim, Vec<u8>& buf) { return io_internal::read_until(*this, delim, buf); }
// Goes through the virtual `read_until`, so an override of that also serves lines; the newline is
// the delimiter passed.
Result<usize> BufRead::read_line(String& buf) {
  return io_internal::append_to_string(buf, [this](Vec<u8>& b) { return read_until('\n', b); });
}

// ---- Write ---------------------------------------------------------------------------------

Write::~Write() noexcept(false) {}

Result<usize> Write::write_vectored(Slice<IoSlice> bufs) { return io_internal::write_vectored_first(*this, bufs); }
bool Write::is_write_vectored() const { return false; }
Result<Unit> Write::write_all(Slice<u8> buf) { return io_internal::write_all_loop(*this, buf); }

Result<Unit> Write::write_all_vectored(SliceMut<IoSlice> bufs) {
  // Dropping the empty slices first means a sequence without bytes makes no call.
  bufs = IoSlice::advance(bufs, 0);
  while (!bufs.is_empty()) {
    // A short write is normal. With slices of 3 and 5 bytes and a return of 4, the advance drops
    // the first slice and one byte of the second, leaving 4 bytes for the next round.
    Result<usize> res = write_vectored(bufs);
    if (VREL_LIKELY(res.is_ok())) {
      const usize n = res.unwrap_unchecked();
      // Bytes are still left inside the loop, so a count of 0 means no progress; without this
      // return the loop could spin forever.
      if (VREL_UNLIKELY(n == 0)) return Err(io_internal::write_zero());
      bufs = IoSlice::advance(bufs, n);
    } else if (res.unwrap_err_unchecked().kind() != ErrorKind::Interrupted) {
      // `Interrupted` skips this return and leaves `bufs` as it was, so the next round offers the
      // same bytes again.
      return Err(std::move(res).unwrap_err_unchecked());
    }
  }
  return Ok();
}

Result<Unit> Write::write_fmt(const fmt::Arguments& args) {
  write_fmt::Adaptor out(*this);
  if (VREL_LIKELY(fmt::write(out, args).is_ok())) return Ok();
  // `out.error` starts as `Ok` and only `write_str` changes it, so an error here came from the
  // writer. If it is still `Ok`, a formatting function failed by itself and the generic error
  // below is returned.
  if (out.error.is_err()) return std::move(out.error);
  return Err(io_internal::formatter_error());
}

fmt::Result write_fmt::Adaptor::write_str(Str s) {
  Result<Unit> r = inner->write_all(s.as_bytes());
  if (VREL_LIKELY(r.is_ok())) return Ok();
  // `fmt::Error{}` carries no cause, so the I/O error is parked here for `write_fmt` to return
  // once the engine has stopped.
  error = std::move(r);
  return Err(fmt::Error{});
}

// ---- Seek ----------------------------------------------------------------------------------

Seek::~Seek() noexcept(false) {}

// Moving by 0 from the current position leaves it unchanged, and `seek` returns where it landed.
// This is still a full call to the implementation's `seek`, with whatever that does.
Result<u64> Seek::stream_position() { return seek(SeekFrom::current(0)); }

}  // namespace vrel::io

namespace vrel {

fmt::Result fmt::Debug<io::Initializer>::fmt(const io::Initializer& i, fmt::Formatter& f) {
  bool zero = i.should_initialize();
  return f.debug_tuple("Initializer").field(zero).finish();
}

fmt::Result fmt::Debug<io::SeekFrom>::fmt(const io::SeekFrom& s, fmt::Formatter& f) {
  switch (s.kind()) {
    case io::SeekFrom::Kind::Start: {
      // Only `Start` holds an unsigned offset; the other two are signed because they may point
      // backwards, as in `End(-10)`.
      u64 n = s.start_offset();
      return f.debug_tuple("Start").field(n).finish();
    }
    case io::SeekFrom::Kind::End: {
      i64 n = s.offset();
      return f.debug_tuple("End").field(n).finish();
    }
    case io::SeekFrom::Kind::Current: {
      i64 n = s.offset();
      return f.debug_tuple("Current").field(n).finish();
    }
  }
  // Every case above returns. A new `Kind` needs its own case, since reaching this point is
  // undefined behaviour.
  __builtin_unreachable();
}

}  // namespace vrel
