/*
 * Supplies the operations a sink inherits when it defines only `write` and `flush`. The plain and
 * vectored defaults all end up in the sink's own virtual `write`, directly or through shared
 * templates. Formatted text takes a longer path: the engine hands pieces to an `Adaptor`, which
 * passes them to `write_all` and keeps any I/O error for `write_fmt` to report.
 */
#include "vrel/system/io/write.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/panicking.h"

namespace vrel::io {

namespace io_internal {
Error write_zero() { return Error::new_(ErrorKind::WriteZero, "failed to write whole buffer"); }
Error formatter_error() { return Error::new_(ErrorKind::Other, "formatter error"); }
}  // namespace io_internal

Write::~Write() noexcept(false) {}

Result<usize> Write::write_vectored(Slice<IoSlice> bufs) { return io_internal::write_vectored_first(*this, bufs); }
bool Write::is_write_vectored() const { return false; }
Result<Unit> Write::write_all(Slice<u8> buf) { return io_internal::write_all_loop(*this, buf); }

Result<Unit> Write::write_all_vectored(SliceMut<IoSlice> bufs) {
  // Dropping the empty slices first means a sequence without bytes makes no call.
  bufs = IoSlice::advance(bufs, 0);
  while (!bufs.is_empty()) {
    Result<usize> res = write_vectored(bufs);
    if (VREL_LIKELY(res.is_ok())) {
      const usize n = res.unwrap_unchecked();
      if (VREL_UNLIKELY(n == 0)) return Err(io_internal::write_zero());
      // Changes the caller's slice array itself, so the caller cannot reuse it afterwards to
      // resend the same data.
      bufs = IoSlice::advance(bufs, n);
    } else if (res.unwrap_err_unchecked().kind() != ErrorKind::Interrupted) {
      return Err(std::move(res).unwrap_err_unchecked());
    }
  }
  return Ok();
}

Result<Unit> Write::write_fmt(const fmt::Arguments& args) {
  write_fmt::Adaptor out(*this);
  if (VREL_LIKELY(fmt::write(out, args).is_ok())) return Ok();
  // Checked before the generic error so that the writer's own failure, with its kind, reaches the
  // caller.
  if (out.error.is_err()) return std::move(out.error);
  return Err(io_internal::formatter_error());
}

fmt::Result write_fmt::Adaptor::write_str(Str s) {
  Result<Unit> r = inner->write_all(s.as_bytes());
  if (VREL_LIKELY(r.is_ok())) return Ok();
  error = std::move(r);
  return Err(fmt::Error{});
}

}  // namespace vrel::io
