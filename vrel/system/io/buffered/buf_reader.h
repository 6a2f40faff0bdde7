// `BufReader<R>`: a reader that reads ahead from an inner reader in large blocks and serves
// small reads, lines and records from memory.
//
//   vrel::io::BufReader in(std::move(fd));     // owns `fd`; 8 KiB read ahead
//   vrel::String line;   while (VREL_TRY(in.read_line(line)) != 0) { use(line); line.clear(); }
//
// The inner reader is an `io::Read` or anything with its `read` (a `FileDesc`). Given an
// lvalue, the reader borrows it (it must outlive the reader); given an rvalue, it owns it.
// The buffer's capacity is fixed when the reader is made (`DEFAULT_BUF_SIZE`, 8192 bytes,
// unless given) and is zero-filled only when the inner reader's `initializer` asks for it.
//
// When the buffer is empty, `fill_buf` calls the inner `read` exactly once with the whole
// buffer; a `read` into a range at least as long as the capacity, with nothing buffered, goes
// straight to the inner reader. The inner reader's errors come back unchanged and are not
// retried here (`read_exact`, `read_to_end`, `read_until`, `read_line` retry `Interrupted` as
// they always do). An inner `read` that claims more bytes than it was offered panics with
// "assertion failed: n <= buf.len()".
//
// When the inner reader seeks, so does this one: a seek discards the buffer, and
// `SeekFrom::current` counts from the position the caller has read up to, not from where the
// inner reader stands; `stream_position` says the same position without discarding anything,
// and `seek_relative` stays inside the buffer when it can. `into_inner` drops what is still
// buffered (take `buffer()` first to keep it). Not synchronized.
#pragma once

#include "vrel/alloc/raw_vec.h"
#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/buf_read.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/internal/buffered.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/seek.h"
#include "vrel/system/io/copy.h"
#include "vrel/system/io/null_streams.h"

#include <type_traits>
#include <utility>

namespace vrel::io::io_internal {

// The `Seek` side of a buffered reader: present only when the inner reader seeks.
template <class Self, class R>
class BufReaderSeek {};

template <class Self, class R>
  requires Seekable<std::remove_reference_t<R>>
class BufReaderSeek<Self, R> : public io::Seek {
 public:
  io::Result<u64> seek(io::SeekFrom pos) override { return static_cast<Self&>(*this).seek_impl(pos); }
  io::Result<u64> stream_position() override { return static_cast<Self&>(*this).stream_position_impl(); }
};

}  // namespace vrel::io::io_internal

namespace vrel::io {

template <class R>
class BufReader final : public BufRead, public io_internal::BufReaderSeek<BufReader<R>, R> {
 public:
  using Inner = std::remove_reference_t<R>;
  static_assert(io_internal::Reader<Inner>, "BufReader needs a reader: an io::Read, or a type with its read");

  explicit BufReader(R inner) : BufReader(DEFAULT_BUF_SIZE, std::forward<R>(inner)) {}
  BufReader(usize capacity, R inner)
      : inner_(std::forward<R>(inner)),
        buf_(RawVec<u8>::allocate_in(capacity, io_internal::initializer_of(inner_).should_initialize())),
        pos_(0),
        filled_(0) {}
  static BufReader with_capacity(usize capacity, R inner) { return BufReader(capacity, std::forward<R>(inner)); }

  BufReader(BufReader&& o) noexcept(std::is_nothrow_move_constructible_v<R>)
      : inner_(std::forward<R>(o.inner_)),
        buf_(std::move(o.buf_)),
        pos_(std::exchange(o.pos_, 0)),
        filled_(std::exchange(o.filled_, 0)) {}
  BufReader(const BufReader&) = delete;
  BufReader& operator=(const BufReader&) = delete;
  BufReader& operator=(BufReader&&) = delete;

  const Inner& get_ref() const noexcept { return inner_; }
  // The inner reader; reading from it directly skips what is buffered here.
  Inner& get_mut() noexcept { return inner_; }
  // The inner reader; what was still buffered is dropped.
  R into_inner() && { return std::forward<R>(inner_); }
  // The bytes read ahead and not yet handed out (nothing is read to get them).
  Slice<u8> buffer() const noexcept { return Slice<u8>(buf_.ptr() + pos_, filled_ - pos_); }
  usize capacity() const noexcept { return buf_.capacity(); }

  // ---- Read ----

  Result<usize> read(SliceMut<u8> dst) override {
    if (pos_ == filled_ && dst.len() >= capacity()) {
      discard_buffer();
      return inner_.read(dst);
    }
    Slice<u8> avail = VREL_TRY(fill_buf());
    const usize n = avail.len() < dst.len() ? avail.len() : dst.len();
    if (n == 1) *dst.data() = *avail.data();
    else if (n != 0) __builtin_memcpy(dst.data(), avail.data(), n);
    consume(n);
    return Ok(n);
  }

  Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) override {
    if (pos_ == filled_ && io_internal::total_len(bufs.as_slice()) >= capacity()) {
      discard_buffer();
      return io_internal::read_vectored(inner_, bufs);
    }
    Slice<u8> avail = VREL_TRY(fill_buf());
    usize n = 0;
    for (IoSliceMut& b : bufs) {
      if (n == avail.len()) break;
      const usize rest = avail.len() - n, take = b.len() < rest ? b.len() : rest;
      if (take != 0) __builtin_memcpy(b.data(), avail.data() + n, take);
      n += take;
    }
    consume(n);
    return Ok(n);
  }

  bool is_read_vectored() const override { return io_internal::is_read_vectored(inner_); }
  // A read into a long range reaches the inner reader as it is, so its needs are ours.
  Initializer initializer() const override { return io_internal::initializer_of(inner_); }

  Result<Unit> read_exact(SliceMut<u8> dst) override {
    if (filled_ - pos_ >= dst.len()) {
      if (!dst.is_empty()) __builtin_memcpy(dst.data(), buf_.ptr() + pos_, dst.len());
      consume(dst.len());
      return Ok();
    }
    return io_internal::read_exact(*this, dst);
  }

  // The interfaces' own algorithms, dispatched on this type so that their inner loops call
  // `fill_buf` and `consume` directly.
  Result<usize> read_to_end(Vec<u8>& buf) override { return io_internal::read_to_end(*this, buf, initializer()); }
  Result<usize> read_to_string(String& buf) override {
    return io_internal::append_to_string(buf, [this](Vec<u8>& b) { return read_to_end(b); });
  }
  Result<usize> read_until(u8 delim, Vec<u8>& buf) override {
    return io_internal::read_until(*this, delim, buf);
  }
  Result<usize> read_line(String& buf) override {
    return io_internal::append_to_string(buf, [this](Vec<u8>& b) { return io_internal::read_until(*this, '\n', b); });
  }

  // ---- BufRead ----

  Result<Slice<u8>> fill_buf() override {
    if (VREL_UNLIKELY(pos_ >= filled_)) return refill();
    return Ok(buffer());
  }

  void consume(usize amt) override { pos_ = amt < filled_ - pos_ ? pos_ + amt : filled_; }

  // ---- moving within the stream (inner readers that seek) ----

  // Moves `offset` bytes from the position read up to; within the buffer no call is made.
  Result<Unit> seek_relative(i64 offset)
    requires io_internal::Seekable<Inner>
  {
    const usize pos = pos_;
    if (offset < 0) {
      const u64 back = 0 - static_cast<u64>(offset);
      if (back <= pos) {
        pos_ = pos - static_cast<usize>(back);
        return Ok();
      }
    } else if (static_cast<u64>(offset) <= filled_ - pos) {
      pos_ = pos + static_cast<usize>(offset);
      return Ok();
    }
    VREL_TRY(seek_impl(SeekFrom::current(offset)));
    return Ok();
  }

 private:
  friend class io_internal::BufReaderSeek<BufReader<R>, R>;

  void discard_buffer() noexcept { pos_ = filled_ = 0; }

  VREL_COLD Result<Slice<u8>> refill() {
    // Empty before the call: a failed read leaves nothing buffered.
    discard_buffer();
    const usize cap = capacity();
    const usize n = VREL_TRY(inner_.read(SliceMut<u8>(buf_.ptr(), cap)));
    if (VREL_UNLIKELY(n > cap)) io_internal::read_overflow_fail();
    filled_ = n;
    return Ok(buffer());
  }

  Result<u64> seek_impl(SeekFrom pos) {
    Result<u64> result = Ok(u64{0});
    if (pos.kind() == SeekFrom::Kind::Current) {
      // The inner reader stands past what is still buffered: count from the caller's place.
      const i64 remainder = static_cast<i64>(filled_ - pos_);
      i64 offset;
      if (!__builtin_sub_overflow(pos.offset(), remainder, &offset)) {
        result = inner_.seek(SeekFrom::current(offset));
      } else {
        // Too far back to say in one offset: first back to the caller's place, then the rest.
        VREL_TRY(inner_.seek(SeekFrom::current(-remainder)));
        discard_buffer();
        result = inner_.seek(pos);
      }
    } else {
      result = inner_.seek(pos);
    }
    discard_buffer();
    return result;
  }

  Result<u64> stream_position_impl() {
    const u64 remainder = filled_ - pos_;
    const u64 inner = VREL_TRY(io_internal::stream_position(inner_));
    if (VREL_UNLIKELY(inner < remainder)) io_internal::position_underflow();
    return Ok(inner - remainder);
  }

  // Fields: the inner reader, the buffer (its capacity is the buffer's size), the index of the
  // next byte to hand out and the number of valid bytes; pos_ <= filled_ <= capacity.
  R inner_;
  RawVec<u8> buf_;
  usize pos_;
  usize filled_;
};

template <class R>
BufReader(R&&) -> BufReader<R>;
template <class R>
BufReader(usize, R&&) -> BufReader<R>;

}  // namespace vrel::io

namespace vrel {
// BufReader { reader: <inner>, buffer: 3/8192 } (bytes still buffered / capacity)
template <class R>
  requires fmt::Implements<fmt::Debug, std::remove_cvref_t<R>>
struct fmt::Debug<io::BufReader<R>> {
  static auto fmt(const io::BufReader<R>& r, auto& f) {
    io::io_internal::BufferFill fill{r.buffer().len(), r.capacity()};
    return f.debug_struct("BufReader").field("reader", r.get_ref()).field("buffer", fill).finish();
  }
};
}  // namespace vrel
