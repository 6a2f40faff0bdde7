// The null streams: `Empty` is at its end from the start (and every seek lands at 0); `Repeat`
// fills every read with its byte, forever; `Sink` accepts every write whole. None fails.
//
//   vrel::io::Sink s = vrel::io::sink();         // takes everything, keeps nothing
//   vrel::io::Repeat r = vrel::io::repeat(0);    // an endless run of zero bytes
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

namespace vrel::io {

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
