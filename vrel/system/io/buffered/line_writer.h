// `LineWriter<W>`: a buffered writer that sends every complete line on as soon as it is
// written, and keeps only a trailing partial line; `LineWriterShim<W>`, the same rules applied
// for the length of a call to any `BufWriter` (standard output is one).
//
//   vrel::io::LineWriter out(std::move(fd));     // 1024-byte buffer
//   VREL_TRY(out.write_all(text));                // every line up to the last "\n" is sent now
//
// The inner writer is borrowed or owned as for `BufWriter`. A write whose data holds a newline
// first sends what is buffered, then hands the data up to its last newline to the inner writer
// in one call, and buffers what follows as far as it fits; a write without one buffers, but
// first sends a buffered line that is already complete. `write` reports only what it took, so
// a partial line after a short write of the lines is left to the caller (`write_all` loops).
// With capacity 0 every byte goes straight through. Errors, release, `into_inner` and the
// panic rule are `BufWriter`'s. Not synchronized.
#pragma once

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/range.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/buffered/buf_writer.h"
#include "vrel/system/io/buffered/into_inner_error.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/internal/buffered.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/write.h"
#include "vrel/system/memchr.h"

#include <type_traits>
#include <utility>

namespace vrel::io {

// The capacity of a `LineWriter` made without one.
inline constexpr usize LINE_WRITER_DEFAULT_CAPACITY = 1024;

template <class W>
class LineWriterShim final : public Write {
 public:
  using Inner = typename BufWriter<W>::Inner;

  explicit LineWriterShim(BufWriter<W>& buffer) noexcept : buffer_(&buffer) {}

  Result<usize> write(Slice<u8> data) override {
    Option<usize> last = memchr::memrchr('\n', data);
    if (last.is_none()) {
      VREL_TRY(flush_if_completed_line());
      return buffer_->write(data);
    }
    const usize newline_idx = *last + 1;
    VREL_TRY(buffer_->flush_buf());
    const Slice<u8> lines(data.data(), newline_idx);
    const usize flushed = VREL_TRY(buffer_->call_inner([&](Inner& w) { return w.write(lines); }));
    if (flushed == 0) return Ok(usize{0});
    if (VREL_UNLIKELY(flushed > newline_idx)) slice::slice_start_index_len_fail(flushed, newline_idx, Location{});

    // What to keep: the rest of the data once the lines are all out; else the unsent rest of
    // the lines when it fits, so a line is never split between the buffer and the caller;
    // else as many whole lines of it as fit (or a capacity's worth when even one does not).
    Slice<u8> tail;
    const usize cap = buffer_->capacity();
    if (flushed == newline_idx) {
      tail = data.slice_unchecked(flushed, data.len());
    } else if (newline_idx - flushed <= cap) {
      tail = data.slice_unchecked(flushed, newline_idx);
    } else {
      const Slice<u8> window = data.slice_unchecked(flushed, flushed + cap);
      Option<usize> nl = memchr::memrchr('\n', window);
      tail = nl.is_some() ? window.slice_unchecked(0, *nl + 1) : window;
    }
    return Ok(flushed + buffer_->write_to_buf(tail));
  }

  Result<usize> write_vectored(Slice<IoSlice> bufs) override {
    // Without a vectored inner writer, one slice is as much as one call can take.
    if (!is_write_vectored()) {
      for (const IoSlice& b : bufs)
        if (!b.is_empty()) return write(b.as_slice());
      return Ok(usize{0});
    }
    usize last = bufs.len();
    for (usize i = bufs.len(); i-- > 0;) {
      if (memchr::memchr('\n', bufs.get_unchecked(i).as_slice()).is_some()) {
        last = i;
        break;
      }
    }
    if (last == bufs.len()) {
      VREL_TRY(flush_if_completed_line());
      return buffer_->write_vectored(bufs);
    }
    VREL_TRY(buffer_->flush_buf());
    const Slice<IoSlice> lines = bufs.slice_unchecked(0, last + 1), tail = bufs.slice_unchecked(last + 1, bufs.len());
    const usize flushed =
        VREL_TRY(buffer_->call_inner([&](Inner& w) { return io_internal::write_vectored(w, lines); }));
    if (flushed == 0) return Ok(usize{0});
    // Only once every line is out may anything of the tail be kept.
    if (flushed < io_internal::total_len(lines)) return Ok(flushed);
    usize buffered = 0;
    for (const IoSlice& b : tail) {
      if (b.is_empty()) continue;
      const usize n = buffer_->write_to_buf(b.as_slice());
      if (n == 0) break;
      buffered += n;
    }
    return Ok(flushed + buffered);
  }

  bool is_write_vectored() const override { return buffer_->is_write_vectored(); }

  Result<Unit> flush() override { return buffer_->flush(); }

  Result<Unit> write_all(Slice<u8> data) override {
    Option<usize> last = memchr::memrchr('\n', data);
    if (last.is_none()) {
      VREL_TRY(flush_if_completed_line());
      return buffer_->write_all(data);
    }
    const Slice<u8> lines = data.slice_unchecked(0, *last + 1), tail = data.slice_unchecked(*last + 1, data.len());
    if (buffer_->buffer().is_empty()) {
      VREL_TRY(buffer_->call_inner([&](Inner& w) { return io_internal::write_all(w, lines); }));
    } else {
      // Old and new bytes together, in one inner write where they fit.
      VREL_TRY(buffer_->write_all(lines));
      VREL_TRY(buffer_->flush_buf());
    }
    return buffer_->write_all(tail);
  }

 private:
  // A buffer that ends in a newline holds complete lines, left by an earlier short write:
  // they go out before anything is added behind them.
  Result<Unit> flush_if_completed_line() {
    Slice<u8> b = buffer_->buffer();
    if (!b.is_empty() && b.get_unchecked(b.len() - 1) == '\n') return buffer_->flush_buf();
    return Ok();
  }

  BufWriter<W>* buffer_;
};

template <class W>
class LineWriter final : public Write {
 public:
  using Inner = typename BufWriter<W>::Inner;

  explicit LineWriter(W inner) : LineWriter(LINE_WRITER_DEFAULT_CAPACITY, std::forward<W>(inner)) {}
  LineWriter(usize capacity, W inner) : inner_(capacity, std::forward<W>(inner)) {}
  static LineWriter with_capacity(usize capacity, W inner) { return LineWriter(capacity, std::forward<W>(inner)); }

  LineWriter(LineWriter&&) = default;
  LineWriter& operator=(LineWriter&&) = default;

  const Inner& get_ref(Location loc = {}) const { return inner_.get_ref(loc); }
  Inner& get_mut(Location loc = {}) { return inner_.get_mut(loc); }
  Slice<u8> buffer() const noexcept { return inner_.buffer(); }
  usize capacity() const noexcept { return inner_.capacity(); }

  // Sends everything buffered and gives the inner writer out; when sending fails, gives this
  // writer back with the error instead.
  vrel::Result<W, IntoInnerError<LineWriter>> into_inner() &&
    requires(!std::is_reference_v<W>)
  {
    auto r = std::move(inner_).into_inner();
    if (VREL_UNLIKELY(r.is_err()))
      return Err(std::move(r).unwrap_err_unchecked().map_writer([](BufWriter<W>&& b) { return LineWriter(std::move(b)); }));
    return Ok(std::move(r).unwrap_unchecked());
  }

  Result<usize> write(Slice<u8> data) override { return shim().write(data); }
  Result<usize> write_vectored(Slice<IoSlice> bufs) override { return shim().write_vectored(bufs); }
  bool is_write_vectored() const override { return inner_.is_write_vectored(); }
  Result<Unit> flush() override { return inner_.flush(); }
  Result<Unit> write_all(Slice<u8> data) override { return shim().write_all(data); }

 private:
  explicit LineWriter(BufWriter<W>&& inner) noexcept : inner_(std::move(inner)) {}
  LineWriterShim<W> shim() noexcept { return LineWriterShim<W>(inner_); }

  BufWriter<W> inner_;
};

template <class W>
LineWriter(W&&) -> LineWriter<W>;
template <class W>
LineWriter(usize, W&&) -> LineWriter<W>;

}  // namespace vrel::io

namespace vrel {
// LineWriter { writer: <inner>, buffer: 5/1024 }
template <class W>
  requires fmt::Implements<fmt::Debug, std::remove_cvref_t<W>>
struct fmt::Debug<io::LineWriter<W>> {
  static auto fmt(const io::LineWriter<W>& w, auto& f) {
    io::io_internal::BufferFill fill{w.buffer().len(), w.capacity()};
    return f.debug_struct("LineWriter").field("writer", w.get_ref()).field("buffer", fill).finish();
  }
};
}  // namespace vrel
