// What the buffered wrappers share: how they call the stream they wrap, their fixed failures,
// and the "len/cap" figure of their `Debug` forms.
//
// A wrapped stream is an `io::Read` / `io::Write`, or anything with the same `read` / `write`
// (a descriptor owner). The operations such a stream may lack fall back to what the
// interfaces' defaults do, so a wrapper behaves the same over either kind.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/seek.h"
#include "vrel/system/io/adapters.h"
#include "vrel/system/io/copy.h"
#include "vrel/system/io/write.h"

#include <concepts>

namespace vrel::io::io_internal {

template <class W>
concept FlushableWriter = io::io_internal::Writer<W> && requires(W& w) {
  { w.flush() } -> std::same_as<io::Result<Unit>>;
};

template <class S>
concept Seekable = requires(S& s, io::SeekFrom pos) {
  { s.seek(pos) } -> std::same_as<io::Result<u64>>;
};

template <class R>
bool is_read_vectored(const R& r) noexcept {
  if constexpr (requires { r.is_read_vectored(); }) return r.is_read_vectored();
  else return false;
}

template <class R>
io::Result<usize> read_vectored(R& r, SliceMut<io::IoSliceMut> bufs) {
  if constexpr (requires { r.read_vectored(bufs); }) return r.read_vectored(bufs);
  else return io::io_internal::read_vectored_first(r, bufs);
}

template <class W>
bool is_write_vectored(const W& w) noexcept {
  if constexpr (requires { w.is_write_vectored(); }) return w.is_write_vectored();
  else return false;
}

template <class W>
io::Result<usize> write_vectored(W& w, Slice<io::IoSlice> bufs) {
  if constexpr (requires { w.write_vectored(bufs); }) return w.write_vectored(bufs);
  else return io::io_internal::write_vectored_first(w, bufs);
}

template <class W>
io::Result<Unit> write_all(W& w, Slice<u8> buf) {
  if constexpr (requires { w.write_all(buf); }) return w.write_all(buf);
  else return io::io_internal::write_all_loop(w, buf);
}

template <class S>
io::Result<u64> stream_position(S& s) {
  if constexpr (requires { s.stream_position(); }) return s.stream_position();
  else return s.seek(io::SeekFrom::current(0));
}

// The total length of a slice sequence; slices may alias, so the sum saturates.
template <class S>
usize total_len(Slice<S> bufs) noexcept {
  usize total = 0;
  for (const S& b : bufs)
    if (__builtin_add_overflow(total, b.len(), &total)) return static_cast<usize>(-1);
  return total;
}

// `WriteZero` "failed to write the buffered data".
VREL_COLD VREL_API io::Error write_buffered_zero();
// A wrapped stream's position is less than what is still buffered.
[[noreturn]] VREL_COLD VREL_API void position_underflow();

// `len/cap` without quotes, as a field of a wrapper's `Debug` form.
struct BufferFill {
  usize len;
  usize cap;
};

}  // namespace vrel::io::io_internal

namespace vrel {
template <>
struct fmt::Debug<io::io_internal::BufferFill> {
  VREL_API static fmt::Result fmt(const io::io_internal::BufferFill& b, fmt::Formatter& f);
};
}  // namespace vrel
