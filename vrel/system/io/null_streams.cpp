/*
 * Gives the repeating reader and the discarding writer vectored forms that cover every slice in
 * one call, and prints the null streams as fixed text, without the repeated byte.
 */
#include "vrel/system/io/null_streams.h"

#include "vrel/core/fmt/formatter.h"

namespace vrel::io {

Result<usize> Repeat::read_vectored(SliceMut<IoSliceMut> bufs) {
  usize total = 0;
  // `read` of this class always returns Ok, so the unchecked unwrap holds; slices of 3 and 5 bytes
  // give 8.
  for (IoSliceMut& b : bufs) total += read(b.as_mut_slice()).unwrap_unchecked();
  return Ok(total);
}

Result<usize> Sink::write_vectored(Slice<IoSlice> bufs) {
  usize total = 0;
  for (const IoSlice& b : bufs) total += b.len();
  return Ok(total);
}

}  // namespace vrel::io

namespace vrel {
fmt::Result fmt::Debug<io::Empty>::fmt(const io::Empty&, fmt::Formatter& f) { return f.pad("Empty { .. }"); }
fmt::Result fmt::Debug<io::Repeat>::fmt(const io::Repeat&, fmt::Formatter& f) { return f.pad("Repeat { .. }"); }
fmt::Result fmt::Debug<io::Sink>::fmt(const io::Sink&, fmt::Formatter& f) { return f.pad("Sink { .. }"); }
}  // namespace vrel
