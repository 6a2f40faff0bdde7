/*
 * Supplies the operations a reader inherits when it defines only `read`. Each reading default
 * hands `*this` to a shared template in the header, which calls back through the virtual `read`.
 * The error makers used by those templates are defined here too.
 */
#include "vrel/system/io/read.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/panicking.h"

namespace vrel::io {

namespace io_internal {
void read_overflow_fail() { panicking::panic("assertion failed: n <= buf.len()", Location{}); }
Error invalid_utf8() { return Error::new_(ErrorKind::InvalidData, "stream did not contain valid UTF-8"); }
Error unexpected_eof() { return Error::new_(ErrorKind::UnexpectedEof, "failed to fill whole buffer"); }
}  // namespace io_internal

Read::~Read() noexcept(false) {}

Result<usize> Read::read_vectored(SliceMut<IoSliceMut> bufs) { return io_internal::read_vectored_first(*this, bufs); }
bool Read::is_read_vectored() const { return false; }
Initializer Read::initializer() const { return Initializer::zeroing(); }
// The virtual `initializer` is asked once, before the first round, and its answer holds for every
// round of the call.
Result<usize> Read::read_to_end(Vec<u8>& buf) { return io_internal::read_to_end(*this, buf, initializer()); }
Result<usize> Read::read_to_string(String& buf) {
  // Goes through the virtual `read_to_end`, so a reader's own override serves strings too; the
  // appended bytes are checked as UTF-8 only after it returns.
  return io_internal::append_to_string(buf, [this](Vec<u8>& b) { return read_to_end(b); });
}
Result<Unit> Read::read_exact(SliceMut<u8> buf) { return io_internal::read_exact(*this, buf); }

}  // namespace vrel::io

namespace vrel {

fmt::Result fmt::Debug<io::Initializer>::fmt(const io::Initializer& i, fmt::Formatter& f) {
  bool zero = i.should_initialize();
  return f.debug_tuple("Initializer").field(zero).finish();
}

}  // namespace vrel
