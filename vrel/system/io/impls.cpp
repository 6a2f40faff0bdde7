/*
 * Gather, scatter and whole-buffer operations of the in-memory and null streams, with the write
 * and seek steps of a cursor. The slice reader and writer keep the unused part of their range in
 * `rest_`, so an empty `rest_` ends a sequence of slices early. Their single-slice reads and
 * writes are unwrapped unchecked, which requires that those do not return an error.
 */
#include "vrel/system/io/impls.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/panicking.h"
#include "vrel/system/io/adapters.h"
#include "vrel/system/io/cursor.h"
#include "vrel/system/io/util.h"

namespace vrel::io {

// ---- byte buffers --------------------------------------------------------------------------

Result<usize> VecWriter::write_vectored(Slice<IoSlice> bufs) {
  usize total = 0;
  for (const IoSlice& b : bufs) total += b.len();
  // Adding up the lengths first lets one reservation cover the whole sequence: slices of 3 and 5
  // bytes reserve 8 before either is appended.
  v_->reserve(total);
  for (const IoSlice& b : bufs) v_->extend_from_slice(b.as_slice());
  return Ok(total);
}

Result<usize> SliceWriter::write_vectored(Slice<IoSlice> bufs) {
  usize total = 0;
  for (const IoSlice& b : bufs) {
    total += write(b.as_slice()).unwrap_unchecked();
    if (rest_.is_empty()) break;
  }
  return Ok(total);
}

Result<Unit> SliceWriter::write_all(Slice<u8> buf) {
  // A buffer that does not fit is noticed only after the write, so the bytes `write` accepted stay
  // in the range when the error is returned.
  if (write(buf).unwrap_unchecked() == buf.len()) return Ok();
  return Err(write_internal::write_zero());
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
  // Leaves an empty slice at the old end, so a second call appends nothing and returns 0.
  rest_ = rest_.slice_unchecked(n, n);
  return Ok(n);
}

Result<Unit> SliceReader::read_exact(SliceMut<u8> buf) {
  if (VREL_LIKELY(buf.len() <= rest_.len())) {
    take_into(buf.data(), buf.len());
    return Ok();
  }
  // With 3 bytes left and 8 asked for, the 3 are still taken before the error is returned.
  take_into(buf.data(), rest_.len());
  return Err(read_internal::unexpected_eof());
}

// ---- cursors -------------------------------------------------------------------------------

namespace cursor_internal {

Error invalid_seek() {
  return Error::new_(ErrorKind::InvalidInput, "invalid seek to a negative or overflowing position");
}

usize vec_write(u64& pos, Vec<u8>& vec, Slice<u8> buf) {
  const usize at = static_cast<usize>(pos);
  // Must come before the subtraction below, which would wrap if the length were under `at`. Length
  // 2 and position 5 pad to 5, so space is 0 and the whole buffer is appended.
  if (vec.len() < at) vec.resize(at, 0);
  // Overwrite what lies before the end, append the rest.
  const usize space = vec.len() - at;
  const usize over = buf.len() < space ? buf.len() : space;
  if (over != 0) __builtin_memcpy(vec.as_mut_ptr() + at, buf.data(), over);
  vec.extend_from_slice(buf.slice_unchecked(over, buf.len()));
  pos = at + buf.len();
  return buf.len();
}

usize slice_write(u64& pos, SliceMut<u8> slice, Slice<u8> buf) noexcept {
  const usize at = pos < slice.len() ? static_cast<usize>(pos) : slice.len();
  const usize space = slice.len() - at;
  const usize n = buf.len() < space ? buf.len() : space;
  if (n != 0) __builtin_memcpy(slice.data() + at, buf.data(), n);
  pos = at + n;
  return n;
}

Result<u64> seek(u64& pos, u64 len, SeekFrom style) {
  if (style.kind() == SeekFrom::Kind::Start) {
    pos = style.start_offset();
    return Ok(pos);
  }
  const u64 base = style.kind() == SeekFrom::Kind::End ? len : pos;
  const i64 off = style.offset();
  u64 out;
  // Negating as `u64` avoids signed overflow even for the lowest `i64`. Offset -3 from base 10
  // subtracts 3 and gives 7; -12 borrows and is refused, with `pos` unchanged.
  const bool overflow = off >= 0 ? __builtin_add_overflow(base, static_cast<u64>(off), &out)
                                 : __builtin_sub_overflow(base, static_cast<u64>(0) - static_cast<u64>(off), &out);
  if (VREL_UNLIKELY(overflow)) return Err(invalid_seek());
  pos = out;
  return Ok(out);
}

}  // namespace cursor_internal

// ---- null streams --------------------------------------------------------------------------

Result<usize> Repeat::read_vectored(SliceMut<IoSliceMut> bufs) {
  usize total = 0;
  for (IoSliceMut& b : bufs) total += read(b.as_mut_slice()).unwrap_unchecked();
  return Ok(total);
}

Result<usize> Sink::write_vectored(Slice<IoSlice> bufs) {
  usize total = 0;
  for (const IoSlice& b : bufs) total += b.len();
  return Ok(total);
}

namespace adapters_internal {
void take_overflow_fail() { panicking::panic("number of read bytes exceeds limit", Location{}); }
}  // namespace adapters_internal

}  // namespace vrel::io

namespace vrel {
fmt::Result fmt::Debug<io::Empty>::fmt(const io::Empty&, fmt::Formatter& f) { return f.pad("Empty { .. }"); }
fmt::Result fmt::Debug<io::Repeat>::fmt(const io::Repeat&, fmt::Formatter& f) { return f.pad("Repeat { .. }"); }
fmt::Result fmt::Debug<io::Sink>::fmt(const io::Sink&, fmt::Formatter& f) { return f.pad("Sink { .. }"); }
}  // namespace vrel
