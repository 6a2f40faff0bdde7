// `BufWriter<W>`: a writer that collects small writes in a buffer and sends them to an inner
// writer in large blocks.
//
//   vrel::io::BufWriter out(std::move(fd));      // owns `fd`; 8 KiB buffer
//   VREL_TRY(out.write_all(record));   VREL_TRY(out.flush());
//
// The inner writer is an `io::Write` or anything with its `write` and `flush` (a `FileDesc`).
// Given an lvalue, the writer borrows it (it must outlive the writer); given an rvalue, it
// owns it. The capacity is fixed when the writer is made (`DEFAULT_BUF_SIZE` unless given).
//
// A write that fits is only copied. One that does not first sends what is buffered
// (`flush_buf`; if that fails, none of the new bytes are taken), then is buffered, or, when it
// is at least as long as the capacity, handed to the inner writer as one call. `flush_buf`
// retries `Interrupted`, fails with `WriteZero` "failed to write the buffered data" when the
// inner writer takes nothing, and on any failure keeps the unsent bytes, in order, at the
// front of the buffer. Other errors are the inner writer's, unchanged.
//
// Release sends what is buffered and ignores the outcome, so call `flush` to see it. If the
// inner writer panicked inside a write, the buffered bytes are dropped unsent instead (what it
// took is not known); `into_parts` tells that case apart. `into_inner` flushes first and, when
// that fails, hands back the writer itself with the error (`IntoInnerError`), so nothing is
// lost (a borrowed inner writer is not taken out: `flush` it). Using a writer whose inner
// writer was taken out panics with "called `Option::unwrap()` on a `None` value". The
// destructor runs the inner writer's code and may panic. Not synchronized.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/range.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/io/buffered/into_inner_error.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/internal/buffered.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/copy.h"
#include "vrel/system/io/null_streams.h"
#include "vrel/system/io/write.h"

#include <type_traits>
#include <utility>

namespace vrel::io {

template <class W>
class LineWriterShim;

// The buffer of a `BufWriter` whose inner writer panicked inside a write: those bytes may or
// may not have reached it.
class VREL_API WriterPanicked {
 public:
  explicit WriterPanicked(Vec<u8> buf) noexcept : buf_(std::move(buf)) {}

  // The bytes that were buffered.
  Vec<u8> into_inner() && noexcept { return std::move(buf_); }
  const Vec<u8>& buffer() const noexcept { return buf_; }
  // "BufWriter inner writer panicked, what data remains unwritten is not known"
  Str description() const noexcept;

 private:
  Vec<u8> buf_;
};

// What `BufWriter::into_parts` gives: the inner writer, and the bytes that were buffered, or
// `WriterPanicked` with them when the inner writer had panicked inside a write.
template <class W>
struct BufWriterParts {
  W inner;
  vrel::Result<Vec<u8>, WriterPanicked> buffer;
};

template <class W>
class BufWriter final : public Write {
 public:
  using Inner = std::remove_reference_t<W>;
  static_assert(io_internal::FlushableWriter<Inner>,
                "BufWriter needs a writer: an io::Write, or a type with its write and flush");

  explicit BufWriter(W inner) : BufWriter(DEFAULT_BUF_SIZE, std::forward<W>(inner)) {}
  BufWriter(usize capacity, W inner)
      : inner_(std::forward<W>(inner)), buf_(Vec<u8>::with_capacity(capacity)), panicked_(false) {}
  static BufWriter with_capacity(usize capacity, W inner) { return BufWriter(capacity, std::forward<W>(inner)); }

  BufWriter(BufWriter&& o) noexcept(std::is_nothrow_move_constructible_v<Option<W>>)
      : inner_(o.inner_.take()), buf_(std::move(o.buf_)), panicked_(o.panicked_) {}
  // Releases this writer first (by the release rule), then takes `o`'s place.
  BufWriter& operator=(BufWriter&& o) {
    if (this != &o) {
      release();
      inner_ = o.inner_.take();
      buf_ = std::move(o.buf_);
      panicked_ = o.panicked_;
    }
    return *this;
  }
  BufWriter(const BufWriter&) = delete;
  BufWriter& operator=(const BufWriter&) = delete;
  ~BufWriter() noexcept(false) override { release(); }

  const Inner& get_ref(Location loc = {}) const { return inner_.unwrap(loc); }
  // The inner writer; writing to it directly goes ahead of what is buffered here.
  Inner& get_mut(Location loc = {}) { return inner_.unwrap(loc); }
  // The bytes buffered and not yet sent.
  Slice<u8> buffer() const noexcept { return buf_.as_slice(); }
  usize capacity() const noexcept { return buf_.capacity(); }

  // Sends everything buffered and gives the (owned) inner writer out; when sending fails,
  // gives this writer back with the error instead.
  vrel::Result<W, IntoInnerError<BufWriter>> into_inner() &&
    requires(!std::is_reference_v<W>)
  {
    Result<Unit> r = flush_buf();
    if (VREL_UNLIKELY(r.is_err()))
      return Err(IntoInnerError<BufWriter>(std::move(*this), std::move(r).unwrap_err_unchecked()));
    return Ok(take_inner());
  }

  // Takes the writer apart without sending anything: the inner writer and the buffered bytes.
  BufWriterParts<W> into_parts() && {
    Vec<u8> buf = std::move(buf_);
    const bool panicked = panicked_;
    W inner = take_inner();
    if (panicked) return BufWriterParts<W>{std::forward<W>(inner), Err(WriterPanicked(std::move(buf)))};
    return BufWriterParts<W>{std::forward<W>(inner), Ok(std::move(buf))};
  }

  // Sends everything buffered (without flushing the inner writer).
  Result<Unit> flush_buf() {
    // However this ends (an error, a panic of the inner writer), what was sent leaves the
    // buffer and the rest moves to its front.
    struct Sent {
      Vec<u8>& buf;
      usize n = 0;
      ~Sent() {
        if (n == 0) return;
        const usize rest = buf.len() - n;
        if (rest != 0) __builtin_memmove(buf.as_mut_ptr(), buf.as_ptr() + n, rest);
        buf.set_len(rest);
      }
    } sent{buf_};
    while (sent.n < buf_.len()) {
      const usize left = buf_.len() - sent.n;
      Result<usize> r = call_inner([&](Inner& w) { return w.write(Slice<u8>(buf_.as_ptr() + sent.n, left)); });
      if (VREL_LIKELY(r.is_ok())) {
        const usize n = r.unwrap_unchecked();
        if (VREL_UNLIKELY(n == 0)) return Err(io_internal::write_buffered_zero());
        if (VREL_UNLIKELY(n > left)) slice::slice_start_index_len_fail(n, left, Location{});
        sent.n += n;
      } else if (r.unwrap_err_unchecked().kind() != ErrorKind::Interrupted) {
        return Err(std::move(r).unwrap_err_unchecked());
      }
    }
    return Ok();
  }

  // ---- Write ----

  Result<usize> write(Slice<u8> data) override {
    if (VREL_LIKELY(data.len() < buf_.capacity() - buf_.len())) {
      append(data);
      return Ok(data.len());
    }
    return write_cold(data);
  }

  Result<Unit> write_all(Slice<u8> data) override {
    if (VREL_LIKELY(data.len() < buf_.capacity() - buf_.len())) {
      append(data);
      return Ok();
    }
    return write_all_cold(data);
  }

  Result<usize> write_vectored(Slice<IoSlice> bufs) override {
    const usize total = io_internal::total_len(bufs);
    if (total > buf_.capacity() - buf_.len()) VREL_TRY(flush_buf());
    if (total >= buf_.capacity())
      return call_inner([&](Inner& w) { return io_internal::write_vectored(w, bufs); });
    for (const IoSlice& b : bufs) append(b.as_slice());
    return Ok(total);
  }

  bool is_write_vectored() const override { return io_internal::is_write_vectored(get_ref()); }

  Result<Unit> flush() override {
    VREL_TRY(flush_buf());
    return get_mut().flush();
  }

 private:
  friend class LineWriterShim<W>;

  void release() {
    if (inner_.is_some() && !panicked_) (void)flush_buf();
  }

  W take_inner(Location loc = {}) {
    Option<W> inner = inner_.take();
    return std::forward<W>(inner.unwrap(loc));
  }

  // A call into the inner writer's write family, with `panicked_` set while it runs: if it
  // panics, the flag stays set and the release sends nothing more.
  template <class F>
  auto call_inner(F&& f) {
    Inner& w = get_mut();
    panicked_ = true;
    auto r = f(w);
    panicked_ = false;
    return r;
  }

  // Appends what fits in the free capacity; returns the count. Never calls the inner writer.
  usize write_to_buf(Slice<u8> data) {
    const usize room = buf_.capacity() - buf_.len(), n = data.len() < room ? data.len() : room;
    append(Slice<u8>(data.data(), n));
    return n;
  }

  VREL_INLINE void append(Slice<u8> data) {
    // Callers checked the room, so this never grows the buffer.
    const usize len = buf_.len();
    if (data.len() != 0) __builtin_memcpy(buf_.as_mut_ptr() + len, data.data(), data.len());
    buf_.set_len(len + data.len());
  }

  VREL_NOINLINE Result<usize> write_cold(Slice<u8> data) {
    if (data.len() > buf_.capacity() - buf_.len()) VREL_TRY(flush_buf());
    if (data.len() >= buf_.capacity()) return call_inner([&](Inner& w) { return w.write(data); });
    append(data);
    return Ok(data.len());
  }

  VREL_NOINLINE Result<Unit> write_all_cold(Slice<u8> data) {
    if (data.len() > buf_.capacity() - buf_.len()) VREL_TRY(flush_buf());
    if (data.len() >= buf_.capacity()) return call_inner([&](Inner& w) { return io_internal::write_all(w, data); });
    append(data);
    return Ok();
  }

  // Fields: the inner writer (absent once taken out), the buffer (its capacity is the
  // writer's: its length never goes past it), and whether a call into the inner writer's
  // write family is running (left set by a panic inside one).
  Option<W> inner_;
  Vec<u8> buf_;
  bool panicked_;
};

template <class W>
BufWriter(W&&) -> BufWriter<W>;
template <class W>
BufWriter(usize, W&&) -> BufWriter<W>;

}  // namespace vrel::io

namespace vrel {
// BufWriter inner writer panicked, what data remains unwritten is not known
template <>
struct fmt::Display<io::WriterPanicked> {
  VREL_API static fmt::Result fmt(const io::WriterPanicked& e, fmt::Formatter& f);
};
// WriterPanicked { buffer: 5/8192 } (buffered bytes / capacity)
template <>
struct fmt::Debug<io::WriterPanicked> {
  VREL_API static fmt::Result fmt(const io::WriterPanicked& e, fmt::Formatter& f);
};
// BufWriter { writer: <inner>, buffer: 5/8192 }
template <class W>
  requires fmt::Implements<fmt::Debug, std::remove_cvref_t<W>>
struct fmt::Debug<io::BufWriter<W>> {
  static auto fmt(const io::BufWriter<W>& w, auto& f) {
    io::io_internal::BufferFill fill{w.buffer().len(), w.capacity()};
    return f.debug_struct("BufWriter").field("writer", w.get_ref()).field("buffer", fill).finish();
  }
};
}  // namespace vrel
