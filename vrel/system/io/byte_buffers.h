// Byte buffers as streams: `VecWriter` appends to a `Vec<u8>`, `SliceWriter` fills a fixed
// byte range, `SliceReader` reads out of one.
//
//   vrel::Vec<vrel::u8> out;   vrel::io::VecWriter w(out);   VREL_TRY(vrel::io::write<"{}\n">(w, 7));
//   vrel::io::SliceReader r(bytes);   vrel::String line;   VREL_TRY(r.read_line(line));
//
// Each borrows its buffer, which must outlive it. `VecWriter` never fails: every write appends
// all of its bytes (a vectored write reserves the total first). `SliceWriter` copies what fits
// and moves past it; a write into a full range takes 0 bytes, and `write_all` that does not fit
// fails with `WriteZero` "failed to write whole buffer" after copying what fitted.
// `SliceReader` moves past what it hands out; `read_exact` beyond the end takes what is there and
// fails with `UnexpectedEof` "failed to fill whole buffer", as the default does.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/buf_read.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/write.h"

namespace vrel::io {

class VREL_API VecWriter final : public Write {
 public:
  explicit VecWriter(Vec<u8>& v) noexcept : v_(&v) {}

  Result<usize> write(Slice<u8> buf) override {
    v_->extend_from_slice(buf);
    return Ok(buf.len());
  }
  Result<usize> write_vectored(Slice<IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  Result<Unit> write_all(Slice<u8> buf) override {
    v_->extend_from_slice(buf);
    return Ok();
  }
  Result<Unit> flush() override { return Ok(); }

  Vec<u8>& vec() const noexcept { return *v_; }

 private:
  Vec<u8>* v_;
};

class VREL_API SliceWriter final : public Write {
 public:
  explicit SliceWriter(SliceMut<u8> buf) noexcept : rest_(buf) {}

  Result<usize> write(Slice<u8> buf) override {
    const usize n = buf.len() < rest_.len() ? buf.len() : rest_.len();
    if (n != 0) __builtin_memcpy(rest_.data(), buf.data(), n);
    rest_ = rest_.slice_unchecked(n, rest_.len());
    return Ok(n);
  }
  Result<usize> write_vectored(Slice<IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  Result<Unit> write_all(Slice<u8> buf) override;
  Result<Unit> flush() override { return Ok(); }

  // The part of the range not yet written.
  SliceMut<u8> remaining() const noexcept { return rest_; }

 private:
  SliceMut<u8> rest_;
};

class VREL_API SliceReader final : public BufRead {
 public:
  explicit SliceReader(Slice<u8> bytes) noexcept : rest_(bytes) {}

  Result<usize> read(SliceMut<u8> buf) override {
    const usize n = buf.len() < rest_.len() ? buf.len() : rest_.len();
    take_into(buf.data(), n);
    return Ok(n);
  }
  Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
  Initializer initializer() const override { return Initializer::nop(); }
  Result<usize> read_to_end(Vec<u8>& buf) override;
  Result<Unit> read_exact(SliceMut<u8> buf) override;
  Result<Slice<u8>> fill_buf() override { return Ok(rest_); }
  void consume(usize amt) override { rest_ = rest_.slice_unchecked(amt < rest_.len() ? amt : rest_.len(), rest_.len()); }

  // The bytes not yet read.
  Slice<u8> remaining() const noexcept { return rest_; }

 private:
  void take_into(u8* dst, usize n) noexcept {
    if (n == 1) *dst = rest_.get_unchecked(0);
    else if (n != 0) __builtin_memcpy(dst, rest_.data(), n);
    rest_ = rest_.slice_unchecked(n, rest_.len());
  }

  Slice<u8> rest_;
};

// Formatted writing straight into a byte buffer.
template <fmt::FormatString S, class... A>
Result<Unit> write(Vec<u8>& v, const A&... a) {
  VecWriter w(v);
  return write<S>(static_cast<Write&>(w), a...);
}

}  // namespace vrel::io
