/*
 * Builds the fixed failures of the buffered wrappers, one returned as an `Error` and one raised as
 * a panic that does not return, and prints a buffer's fill as length over capacity, such as
 * 12/8192.
 */
#include "vrel/system/io/internal/buffered.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/panicking.h"

namespace vrel::io::io_internal {

io::Error write_buffered_zero() {
  return io::Error::new_(io::ErrorKind::WriteZero, "failed to write the buffered data");
}

void position_underflow() {
  panicking::panic("overflow when subtracting remaining buffer size from inner stream position", Location{});
}

}  // namespace vrel::io::io_internal

namespace vrel {
fmt::Result fmt::Debug<io::io_internal::BufferFill>::fmt(const io::io_internal::BufferFill& b, fmt::Formatter& f) {
  return fmt::write<"{}/{}">(f, b.len, b.cap);
}
}  // namespace vrel
