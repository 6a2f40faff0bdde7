// The null streams and copying between streams.
//
//   VREL_TRY(vrel::io::copy(reader, writer));    // everything, through an 8 KiB buffer
//   vrel::io::Sink s = vrel::io::sink();         // takes everything, keeps nothing
//
// `Empty` is at its end from the start (and every seek lands at 0); `Repeat` fills every read
// with its byte, forever; `Sink` accepts every write whole. None fails.
//
// `copy` reads until the end of the reader and writes each piece whole to the writer,
// returning the count copied; `Interrupted` reads are retried, any other failure on either
// side ends it (what was copied stays written). Readers and writers may be the interfaces'
// implementations or anything with their `read` / `write` (a descriptor owner, for one).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/buf_read.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/seek.h"
#include "vrel/system/io/write.h"

#include <type_traits>

namespace vrel::io {

// The buffer size of the library's buffered streams and of `copy`.
inline constexpr usize DEFAULT_BUF_SIZE = 8 * 1024;

class VREL_API Empty final : public BufRead, public Seek {
 public:
  Result<usize> read(SliceMut<u8>) override { return Ok(usize{0}); }
  Initializer initializer() const override { return Initializer::nop(); }
  Result<Slice<u8>> fill_buf() override { return Ok(Slice<u8>()); }
  void consume(usize) override {}
  Result<u64> seek(SeekFrom) override { return Ok(u64{0}); }
  Result<u64> stream_position() override { return Ok(u64{0}); }
};

class VREL_API Repeat final : public Read {
 public:
  explicit Repeat(u8 byte) noexcept : byte_(byte) {}
  Result<usize> read(SliceMut<u8> buf) override {
    if (!buf.is_empty()) __builtin_memset(buf.data(), byte_, buf.len());
    return Ok(buf.len());
  }
  Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
  Initializer initializer() const override { return Initializer::nop(); }
  u8 byte() const noexcept { return byte_; }

 private:
  u8 byte_;
};

class VREL_API Sink final : public Write {
 public:
  Result<usize> write(Slice<u8> buf) override { return Ok(buf.len()); }
  Result<usize> write_vectored(Slice<IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  Result<Unit> flush() override { return Ok(); }
};

inline Empty empty() noexcept { return Empty(); }
inline Repeat repeat(u8 byte) noexcept { return Repeat(byte); }
inline Sink sink() noexcept { return Sink(); }

namespace util_internal {
template <class R>
bool wants_zeroing(const R& r) noexcept {
  if constexpr (requires { r.initializer(); }) return r.initializer().should_initialize();
  else return true;
}
template <class W>
Result<Unit> write_all(W& w, Slice<u8> buf) {
  if constexpr (std::is_base_of_v<Write, W>) return w.write_all(buf);
  else return write_internal::write_all(w, buf);
}
}  // namespace util_internal

template <read_internal::Reader R, write_internal::Writer W>
Result<u64> copy(R& reader, W& writer) {
  u8 buf[DEFAULT_BUF_SIZE];
  // Readers that may look at the destination get it zeroed, once.
  if (util_internal::wants_zeroing(reader)) __builtin_memset(buf, 0, sizeof buf);
  u64 written = 0;
  for (;;) {
    Result<usize> res = reader.read(SliceMut<u8>(buf, sizeof buf));
    if (VREL_UNLIKELY(res.is_err())) {
      if (res.unwrap_err_unchecked().kind() == ErrorKind::Interrupted) continue;
      return Err(std::move(res).unwrap_err_unchecked());
    }
    const usize n = res.unwrap_unchecked();
    if (n == 0) return Ok(written);
    if (VREL_UNLIKELY(n > sizeof buf)) read_internal::read_overflow_fail();
    VREL_TRY(util_internal::write_all(writer, Slice<u8>(buf, n)));
    written += n;
  }
}

}  // namespace vrel::io

namespace vrel {
template <>
struct fmt::Debug<io::Empty> {
  VREL_API static fmt::Result fmt(const io::Empty&, fmt::Formatter& f);
};
template <>
struct fmt::Debug<io::Repeat> {
  VREL_API static fmt::Result fmt(const io::Repeat&, fmt::Formatter& f);
};
template <>
struct fmt::Debug<io::Sink> {
  VREL_API static fmt::Result fmt(const io::Sink&, fmt::Formatter& f);
};
}  // namespace vrel
