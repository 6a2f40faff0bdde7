// `Cursor<T>`: an in-memory buffer with a position, read, written and seeked like a file.
//
//   vrel::io::Cursor<vrel::Vec<vrel::u8>> c;   VREL_TRY(c.write_all(data));   c.set_position(0);
//   vrel::io::Cursor<vrel::Slice<vrel::u8>> r(bytes);   VREL_TRY(r.read_exact(header));
//
// `T` is the buffer, owned (`Vec<u8>`) or borrowed (`Vec<u8>&`, `Slice<u8>`, `SliceMut<u8>`,
// `Str`). Reading starts at the position and moves it; a position past the end reads nothing.
// Seeking may go past the end but not before the start or beyond 2^64 − 1 (`InvalidInput`
// "invalid seek to a negative or overflowing position").
//
// Writing (growable buffers and exclusive slices only): into a `Vec<u8>` the bytes overwrite
// from the position and the rest is appended; a position past the end first pads the buffer
// with zero bytes up to it. Such writes never fail. Into a `SliceMut<u8>` they take what fits
// before the end.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/io/buf_read.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/seek.h"
#include "vrel/system/io/write.h"

#include <type_traits>
#include <utility>

namespace vrel::io {

template <class T>
class Cursor;

namespace io_internal {

VREL_COLD VREL_API Error invalid_seek();

inline Slice<u8> bytes_of(const Vec<u8>& v) noexcept { return v.as_slice(); }
inline Slice<u8> bytes_of(Slice<u8> s) noexcept { return s; }
inline Slice<u8> bytes_of(SliceMut<u8> s) noexcept { return s.as_slice(); }
inline Slice<u8> bytes_of(Str s) noexcept { return s.as_bytes(); }
inline Slice<u8> bytes_of(const String& s) noexcept { return s.as_bytes(); }

// The write of a cursor over a growable buffer at `pos`.
VREL_API usize vec_write(u64& pos, Vec<u8>& vec, Slice<u8> buf);
// The write of a cursor over a fixed range at `pos`.
VREL_API usize slice_write(u64& pos, SliceMut<u8> slice, Slice<u8> buf) noexcept;
// The new position of a seek over `len` bytes from `pos`.
VREL_API Result<u64> seek(u64& pos, u64 len, SeekFrom style);

template <class T>
using Inner = std::remove_cvref_t<T>;

// The write side: present only for the buffers a cursor can write into.
template <class C, class T>
class WriteSide {};

template <class C, class T>
  requires std::is_same_v<Inner<T>, Vec<u8>> && (!std::is_const_v<std::remove_reference_t<T>>)
class WriteSide<C, T> : public Write {
 public:
  Result<usize> write(Slice<u8> buf) override {
    C& c = static_cast<C&>(*this);
    return Ok(vec_write(c.pos_, c.inner_, buf));
  }
  Result<usize> write_vectored(Slice<IoSlice> bufs) override {
    C& c = static_cast<C&>(*this);
    usize total = 0;
    for (const IoSlice& b : bufs) total += vec_write(c.pos_, c.inner_, b.as_slice());
    return Ok(total);
  }
  bool is_write_vectored() const override { return true; }
  Result<Unit> flush() override { return Ok(); }
};

template <class C, class T>
  requires std::is_same_v<Inner<T>, SliceMut<u8>>
class WriteSide<C, T> : public Write {
 public:
  Result<usize> write(Slice<u8> buf) override {
    C& c = static_cast<C&>(*this);
    return Ok(slice_write(c.pos_, c.inner_, buf));
  }
  Result<usize> write_vectored(Slice<IoSlice> bufs) override {
    C& c = static_cast<C&>(*this);
    usize total = 0;
    for (const IoSlice& b : bufs) {
      const usize n = slice_write(c.pos_, c.inner_, b.as_slice());
      total += n;
      if (n < b.len()) break;
    }
    return Ok(total);
  }
  bool is_write_vectored() const override { return true; }
  Result<Unit> flush() override { return Ok(); }
};

}  // namespace io_internal

template <class T>
class Cursor final : public BufRead, public Seek, public io_internal::WriteSide<Cursor<T>, T> {
 public:
  using Buffer = std::remove_reference_t<T>;

  Cursor()
    requires(!std::is_reference_v<T>)
      : inner_(), pos_(0) {}
  explicit Cursor(T inner) : inner_(std::forward<T>(inner)), pos_(0) {}
  Cursor(Cursor&&) = default;
  Cursor(const Cursor&) = default;

  T into_inner() && { return std::forward<T>(inner_); }
  const Buffer& get_ref() const noexcept { return inner_; }
  // The buffer, for changes of the caller's own (the position stays as it is).
  Buffer& get_mut() noexcept { return inner_; }
  u64 position() const noexcept { return pos_; }
  void set_position(u64 pos) noexcept { pos_ = pos; }

  // The bytes from the position on (none when it lies past the end).
  Slice<u8> remaining_slice() const noexcept {
    Slice<u8> all = io_internal::bytes_of(inner_);
    const usize start = pos_ < all.len() ? static_cast<usize>(pos_) : all.len();
    return all.slice_unchecked(start, all.len());
  }
  bool is_empty() const noexcept { return pos_ >= io_internal::bytes_of(inner_).len(); }

  Result<usize> read(SliceMut<u8> buf) override {
    Slice<u8> rest = remaining_slice();
    const usize n = buf.len() < rest.len() ? buf.len() : rest.len();
    if (n != 0) __builtin_memcpy(buf.data(), rest.data(), n);
    pos_ += n;
    return Ok(n);
  }
  Result<usize> read_vectored(SliceMut<IoSliceMut> bufs) override {
    usize total = 0;
    for (IoSliceMut& b : bufs) {
      const usize n = read(b.as_mut_slice()).unwrap_unchecked();
      total += n;
      if (n < b.len()) break;
    }
    return Ok(total);
  }
  bool is_read_vectored() const override { return true; }
  Initializer initializer() const override { return Initializer::nop(); }
  Result<Slice<u8>> fill_buf() override { return Ok(remaining_slice()); }
  void consume(usize amt) override { pos_ += amt; }

  Result<u64> seek(SeekFrom style) override {
    return io_internal::seek(pos_, io_internal::bytes_of(inner_).len(), style);
  }
  Result<u64> stream_position() override { return Ok(pos_); }

 private:
  friend class io_internal::WriteSide<Cursor<T>, T>;
  T inner_;
  u64 pos_;
};

template <class T>
Cursor(T) -> Cursor<T>;

}  // namespace vrel::io

namespace vrel {
// Cursor { inner: .., pos: .. }
template <class T>
  requires fmt::Implements<fmt::Debug, std::remove_cvref_t<T>>
struct fmt::Debug<io::Cursor<T>> {
  static auto fmt(const io::Cursor<T>& c, auto& f) {
    u64 pos = c.position();
    return f.debug_struct("Cursor").field("inner", c.get_ref()).field("pos", pos).finish();
  }
};
}  // namespace vrel
