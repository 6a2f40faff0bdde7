// `IoSlice` and `IoSliceMut`: one byte range of a gather write or a scatter read.
//
//   vrel::io::IoSlice parts[] = {vrel::io::IoSlice(head), vrel::io::IoSlice(body)};
//   w.write_all_vectored(vrel::SliceMut<vrel::io::IoSlice>(parts, 2));
//
// Each is laid out exactly as the platform's `iovec` (base pointer, then length), so an array of
// them is handed to `readv`/`writev` as it is. Both borrow their bytes: the range must outlive
// the slice. `advance` moves the start forward and panics with "advancing IoSlice beyond its
// length" past the end; the sequence form drops every slice it passes whole. `Debug` is the
// list of the bytes.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/sys/unix/io.h"

namespace vrel::io {

namespace io_internal {
// Drops the slices that lie within the first `n` bytes of `bufs` and advances the first one
// left by the rest of `n`.
template <class S>
SliceMut<S> advance_slices(SliceMut<S> bufs, usize n, const Location& loc) {
  usize removed = 0, total = 0;
  for (; removed < bufs.len(); ++removed) {
    usize next = total + bufs.get_unchecked(removed).len();
    if (next > n) break;
    total = next;
  }
  SliceMut<S> rest = bufs.slice_unchecked(removed, bufs.len());
  if (!rest.is_empty()) rest.get_unchecked(0).advance(n - total, loc);
  return rest;
}
}  // namespace io_internal

class IoSlice {
 public:
  constexpr IoSlice() noexcept : vec_{nullptr, 0} {}
  explicit IoSlice(Slice<u8> buf) noexcept : vec_{const_cast<u8*>(buf.data()), buf.len()} {}

  usize len() const noexcept { return vec_.len; }
  bool is_empty() const noexcept { return vec_.len == 0; }
  const u8* data() const noexcept { return static_cast<const u8*>(vec_.base); }
  Slice<u8> as_slice() const noexcept { return Slice<u8>(data(), vec_.len); }
  operator Slice<u8>() const noexcept { return as_slice(); }
  const u8* begin() const noexcept { return data(); }
  const u8* end() const noexcept { return data() + vec_.len; }

  // Moves the start `n` bytes forward.
  void advance(usize n, Location loc = {}) { vec_.advance(n, loc); }
  // The sequence `bufs` advanced by `n` bytes: the slices passed whole are dropped from the
  // front, and the first one left starts at the right byte.
  static SliceMut<IoSlice> advance(SliceMut<IoSlice> bufs, usize n, Location loc = {}) {
    return io_internal::advance_slices(bufs, n, loc);
  }

 private:
  sys::unix::RawIoVec vec_;
};

class IoSliceMut {
 public:
  constexpr IoSliceMut() noexcept : vec_{nullptr, 0} {}
  explicit IoSliceMut(SliceMut<u8> buf) noexcept : vec_{buf.data(), buf.len()} {}

  usize len() const noexcept { return vec_.len; }
  bool is_empty() const noexcept { return vec_.len == 0; }
  u8* data() const noexcept { return static_cast<u8*>(vec_.base); }
  SliceMut<u8> as_mut_slice() const noexcept { return SliceMut<u8>(data(), vec_.len); }
  Slice<u8> as_slice() const noexcept { return Slice<u8>(data(), vec_.len); }
  operator SliceMut<u8>() const noexcept { return as_mut_slice(); }
  operator Slice<u8>() const noexcept { return as_slice(); }
  u8* begin() const noexcept { return data(); }
  u8* end() const noexcept { return data() + vec_.len; }

  void advance(usize n, Location loc = {}) { vec_.advance(n, loc); }
  static SliceMut<IoSliceMut> advance(SliceMut<IoSliceMut> bufs, usize n, Location loc = {}) {
    return io_internal::advance_slices(bufs, n, loc);
  }

 private:
  sys::unix::RawIoVec vec_;
};

static_assert(sizeof(IoSlice) == sizeof(sys::unix::RawIoVec) && sizeof(IoSliceMut) == sizeof(sys::unix::RawIoVec));

}  // namespace vrel::io

namespace vrel {
template <>
struct fmt::Debug<io::IoSlice> {
  static auto fmt(const io::IoSlice& s, auto& f) { return fmt::Debug<Slice<u8>>::fmt(s.as_slice(), f); }
};
template <>
struct fmt::Debug<io::IoSliceMut> {
  static auto fmt(const io::IoSliceMut& s, auto& f) { return fmt::Debug<Slice<u8>>::fmt(s.as_slice(), f); }
};
}  // namespace vrel
