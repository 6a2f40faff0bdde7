/*
 * Default delimiter reads, built on an implementation's `fill_buf` and `consume`.
 */
#include "vrel/system/io/buf_read.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/panicking.h"

namespace vrel::io {

Result<usize> BufRead::read_until(u8 delim, Vec<u8>& buf) { return io_internal::read_until(*this, delim, buf); }
Result<usize> BufRead::read_line(String& buf) {
  // Calls the virtual `read_until`, so a class that overrides it changes `read_line` too.
  return io_internal::append_to_string(buf, [this](Vec<u8>& b) { return read_until('\n', b); });
}

}  // namespace vrel::io
