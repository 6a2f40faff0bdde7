/*
 * Writing and seeking over in-memory buffers for the `Cursor` template, which hands in its
 * position by reference along with its buffer. A write copies at the position and moves it past
 * the bytes stored; a seek works out a new position and stores it only on success. The functions
 * keep no state of their own.
 */
#include "vrel/system/io/cursor.h"

namespace vrel::io {

namespace io_internal {

Error invalid_seek() {
  return Error::new_(ErrorKind::InvalidInput, "invalid seek to a negative or overflowing position");
}

usize vec_write(u64& pos, Vec<u8>& vec, Slice<u8> buf) {
  const usize at = static_cast<usize>(pos);
  if (vec.len() < at) vec.resize(at, 0);
  // Overwrite what lies before the end, append the rest.
  const usize space = vec.len() - at;
  // With 4 bytes held, position 2 and 5 bytes to write, space is 2: 2 bytes overwrite, 3 are
  // appended, and length and position both end at 7.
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
  const bool overflow = off >= 0 ? __builtin_add_overflow(base, static_cast<u64>(off), &out)
                                 : __builtin_sub_overflow(base, static_cast<u64>(0) - static_cast<u64>(off), &out);
  if (VREL_UNLIKELY(overflow)) return Err(invalid_seek());
  pos = out;
  return Ok(out);
}

}  // namespace io_internal

}  // namespace vrel::io
