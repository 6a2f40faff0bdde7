/*
 * Both slice streams keep their position by shrinking `rest_` from the front, so a failed call
 * leaves it empty, not restored.
 */
#include "vrel/system/io/byte_buffers.h"

namespace vrel::io {

Result<usize> VecWriter::write_vectored(Slice<IoSlice> bufs) {
  usize total = 0;
  for (const IoSlice& b : bufs) total += b.len();
  v_->reserve(total);
  for (const IoSlice& b : bufs) v_->extend_from_slice(b.as_slice());
  return Ok(total);
}

Result<usize> SliceWriter::write_vectored(Slice<IoSlice> bufs) {
  usize total = 0;
  for (const IoSlice& b : bufs) {
    // `write` here returns only `Ok`, which the unchecked unwrap relies on; with 5 bytes of room,
    // slices of 3 and 4 add 3 + 2.
    total += write(b.as_slice()).unwrap_unchecked();
    if (rest_.is_empty()) break;
  }
  return Ok(total);
}

Result<Unit> SliceWriter::write_all(Slice<u8> buf) {
  // An empty `buf` succeeds even on a full range, as 0 == 0.
  if (write(buf).unwrap_unchecked() == buf.len()) return Ok();
  return Err(io_internal::write_zero());
}

Result<usize> SliceReader::read_vectored(SliceMut<IoSliceMut> bufs) {
  usize total = 0;
  for (IoSliceMut& b : bufs) {
    const usize n = read(b.as_mut_slice()).unwrap_unchecked();
    total += n;
    if (rest_.is_empty()) break;
  }
  return Ok(total);
}

Result<usize> SliceReader::read_to_end(Vec<u8>& buf) {
  const usize n = rest_.len();
  buf.extend_from_slice(rest_);
  // Leaves an empty range at the end, so a repeated call appends nothing and returns 0.
  rest_ = rest_.slice_unchecked(n, n);
  return Ok(n);
}

Result<Unit> SliceReader::read_exact(SliceMut<u8> buf) {
  if (VREL_LIKELY(buf.len() <= rest_.len())) {
    take_into(buf.data(), buf.len());
    return Ok();
  }
  take_into(buf.data(), rest_.len());
  return Err(io_internal::unexpected_eof());
}

}  // namespace vrel::io
