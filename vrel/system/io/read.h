// `io::Read`: a source of bytes, and the reading algorithms every source inherits.
//
//   vrel::Vec<vrel::u8> all;   VREL_TRY(reader.read_to_end(all));
//   vrel::u8 header[16];       VREL_TRY(reader.read_exact(vrel::SliceMut<vrel::u8>(header)));
//
// An implementation supplies `read` (fill a prefix of the range, return the count; 0 means the
// end of the stream) and may replace any other operation. The defaults: `read_vectored` reads
// into the first non-empty slice; `read_to_end` appends everything left, in rounds that offer
// all spare capacity (growing by at least 32 bytes, at least doubling) and retry `Interrupted`;
// `read_to_string` does the same and keeps the new bytes only when they are UTF-8 (otherwise
// `InvalidData` "stream did not contain valid UTF-8" and the string as it was); `read_exact`
// fills the whole range or fails with `UnexpectedEof` "failed to fill whole buffer".
//
// Bytes read before a failure stay where they were read to. `initializer` tells
// `read_to_end` whether spare capacity must be zeroed before `read` sees it: a reader that
// never looks at the destination's old contents returns `Initializer::nop()`. A `read` that
// claims more bytes than it was offered makes `read_to_end` panic with "assertion failed: n <=
// buf.len()". Nothing here is synchronized.
//
// Virtual slot order (after the two destructor slots): `read`, `read_vectored`,
// `is_read_vectored`, `initializer`, `read_to_end`, `read_to_string`, `read_exact`.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/range.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/validations.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"

#include <concepts>
#include <utility>

namespace vrel::io {

// Whether `read_to_end` zero-fills spare capacity before lending it to `read`.
class Initializer {
 public:
  // Zero the bytes first (the default: a reader may look at them).
  static constexpr Initializer zeroing() noexcept { return Initializer(true); }
  // Leave them as they are: the reader only ever writes into the range.
  static constexpr Initializer nop() noexcept { return Initializer(false); }

  constexpr bool should_initialize() const noexcept { return zero_; }
  void initialize(SliceMut<u8> buf) const noexcept {
    if (zero_ && !buf.is_empty()) __builtin_memset(buf.data(), 0, buf.len());
  }

 private:
  constexpr explicit Initializer(bool zero) noexcept : zero_(zero) {}
  bool zero_;
};

// Keeps a buffer's length right however a reading algorithm ends (a panic included): on
// release it sets the length to `len`, so bytes read stay and unfilled spare bytes never show.
struct Guard {
  Vec<u8>* buf;
  usize len;

  Guard(Vec<u8>& b, usize l) noexcept : buf(&b), len(l) {}
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard() { buf->set_len(len); }
};

namespace io_internal {

// The reservation step of `read_to_end`.
inline constexpr usize RESERVE = 32;

[[noreturn]] VREL_COLD VREL_API void read_overflow_fail();
VREL_COLD VREL_API Error invalid_utf8();
VREL_COLD VREL_API Error unexpected_eof();

// Anything with a `read` of the library's shape (a `Read`, or a descriptor owner).
template <class R>
concept Reader = requires(R& r, SliceMut<u8> buf) {
  { r.read(buf) } -> std::same_as<Result<usize>>;
};

// The shared `read_to_end`, over any reader, dispatched statically.
template <class R>
Result<usize> read_to_end(R& r, Vec<u8>& buf, Initializer init) {
  const usize start = buf.len();
  Guard g(buf, start);
  for (;;) {
    if (g.len == buf.len()) {
      buf.reserve(RESERVE);
      const usize cap = buf.capacity();
      buf.set_len(cap);
      init.initialize(SliceMut<u8>(buf.as_mut_ptr() + g.len, cap - g.len));
    }
    const usize offered = buf.len() - g.len;
    Result<usize> res = r.read(SliceMut<u8>(buf.as_mut_ptr() + g.len, offered));
    if (VREL_LIKELY(res.is_ok())) {
      const usize n = res.unwrap_unchecked();
      if (n == 0) return Ok(g.len - start);
      if (VREL_UNLIKELY(n > offered)) read_overflow_fail();
      g.len += n;
    } else if (res.unwrap_err_unchecked().kind() != ErrorKind::Interrupted) {
      return Err(std::move(res).unwrap_err_unchecked());
    }
  }
}

// Runs `f` (which appends bytes to the string's buffer and returns a count) and keeps the new
// bytes only when they are UTF-8; bytes already in the string are not looked at again.
template <class F>
Result<usize> append_to_string(String& s, F&& f) {
  Vec<u8>& bytes = s.as_mut_vec();
  Guard g(bytes, bytes.len());
  Result<usize> ret = f(bytes);
  if (VREL_UNLIKELY(str::from_utf8(Slice<u8>(bytes.as_ptr() + g.len, bytes.len() - g.len)).is_err())) {
    if (ret.is_ok()) return Err(invalid_utf8());
    return ret;
  }
  g.len = bytes.len();
  return ret;
}

template <class R>
Result<Unit> read_exact(R& r, SliceMut<u8> buf) {
  while (!buf.is_empty()) {
    Result<usize> res = r.read(buf);
    if (VREL_LIKELY(res.is_ok())) {
      const usize n = res.unwrap_unchecked();
      if (n == 0) break;
      if (VREL_UNLIKELY(n > buf.len())) slice::slice_start_index_len_fail(n, buf.len(), Location{});
      buf = buf.slice_unchecked(n, buf.len());
    } else if (res.unwrap_err_unchecked().kind() != ErrorKind::Interrupted) {
      return Err(std::move(res).unwrap_err_unchecked());
    }
  }
  if (!buf.is_empty()) return Err(unexpected_eof());
  return Ok();
}

// `read_vectored` for a reader without a vectored form: the first non-empty slice.
template <class R>
Result<usize> read_vectored_first(R& r, SliceMut<IoSliceMut> bufs) {
  for (IoSliceMut& b : bufs)
    if (!b.is_empty()) return r.read(b.as_mut_slice());
  return r.read(SliceMut<u8>());
}

}  // namespace io_internal

class VREL_API Read {
 public:
  // noexcept(false) as `Write`'s, so that one type can be several kinds of stream.
  virtual ~Read() noexcept(false);

  // Fills a prefix of `buf`; returns its length (0: end of stream, or `buf` is empty).
  virtual Result<usize> read(SliceMut<u8> buf) = 0;
  // Scatters into `bufs` in order. Default: `read` into the first non-empty slice.
  virtual Result<usize> read_vectored(SliceMut<IoSliceMut> bufs);
  // Whether `read_vectored` is more than the default. Default: false.
  virtual bool is_read_vectored() const;
  // Whether `read_to_end` must zero spare capacity first. Default: zeroing.
  virtual Initializer initializer() const;
  // Appends everything up to the end of the stream; returns the count appended.
  virtual Result<usize> read_to_end(Vec<u8>& buf);
  // Appends everything up to the end of the stream when it is UTF-8.
  virtual Result<usize> read_to_string(String& buf);
  // Fills all of `buf`.
  virtual Result<Unit> read_exact(SliceMut<u8> buf);

  // The reader itself, for the adapters that borrow one.
  Read& by_ref() noexcept { return *this; }

 protected:
  Read() = default;
  Read(const Read&) = default;
  Read(Read&&) = default;
  Read& operator=(const Read&) = default;
  Read& operator=(Read&&) = default;
};

}  // namespace vrel::io

namespace vrel {
// Initializer(true)
template <>
struct fmt::Debug<io::Initializer> {
  VREL_API static fmt::Result fmt(const io::Initializer& i, fmt::Formatter& f);
};
}  // namespace vrel
