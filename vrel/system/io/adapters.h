// Reader adapters: `Take` (at most N bytes), `Chain` (one reader, then another), and the
// iterators `Bytes` (byte by byte), `Lines` and `Split` (records of a buffered reader).
//
//   auto head = vrel::io::take(file, 512);            // borrows `file`
//   for (const auto& line : vrel::io::lines(reader)) use(VREL_TRY(...line...));
//
// Each adapter holds its inner reader as given: an lvalue is borrowed (it must outlive the
// adapter), a moved-in value is owned. `Take` and `Chain` are readers themselves, and buffered
// readers too when their inner readers are. The iterators give `Option<io::Result<...>>` from
// `next()` (none at the end, or an error, after which they may be called again) and work in a
// range-for. `Lines` drops the "\n" or "\r\n" that ends each line and fails with `InvalidData`
// on a line that is not UTF-8; `Split` drops the delimiter. `Bytes` retries `Interrupted`.
// `read_to_string` reads a whole stream into a new string.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/internal/iter_support.h"
#include "vrel/core/types.h"
#include "vrel/system/io/buf_read.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/read.h"

#include <type_traits>
#include <utility>

namespace vrel::io {

namespace io_internal {

template <class R>
using Plain = std::remove_cvref_t<R>;

template <class R>
inline constexpr bool IS_BUF_READ = std::is_base_of_v<BufRead, Plain<R>>;

// A reader's initializer, or zeroing for a reader that has none.
template <class R>
Initializer initializer_of(const R& r) noexcept {
  if constexpr (requires { r.initializer(); }) return r.initializer();
  else return Initializer::zeroing();
}

[[noreturn]] VREL_COLD VREL_API void take_overflow_fail();

}  // namespace io_internal

// At most `limit` bytes of the inner reader. (The buffered-reader operations are virtual
// overrides only when the inner reader is buffered; `override` is left off for that reason.)
template <class R>
class Take final : public std::conditional_t<io_internal::IS_BUF_READ<R>, BufRead, Read> {
 public:
  Take(R&& inner, u64 limit) : inner_(std::forward<R>(inner)), limit_(limit) {}

  u64 limit() const noexcept { return limit_; }
  void set_limit(u64 limit) noexcept { limit_ = limit; }
  const io_internal::Plain<R>& get_ref() const noexcept { return inner_; }
  io_internal::Plain<R>& get_mut() noexcept { return inner_; }
  R into_inner() && { return std::forward<R>(inner_); }

  Result<usize> read(SliceMut<u8> buf) {
    if (limit_ == 0) return Ok(usize{0});
    const usize max = static_cast<u64>(buf.len()) < limit_ ? buf.len() : static_cast<usize>(limit_);
    const usize n = VREL_TRY(inner_.read(buf.slice_unchecked(0, max)));
    if (VREL_UNLIKELY(n > limit_)) io_internal::take_overflow_fail();
    limit_ -= n;
    return Ok(n);
  }
  Initializer initializer() const { return io_internal::initializer_of(inner_); }

  Result<Slice<u8>> fill_buf() {
    if (limit_ == 0) return Ok(Slice<u8>());
    Slice<u8> buf = VREL_TRY(inner_.fill_buf());
    const usize cap = static_cast<u64>(buf.len()) < limit_ ? buf.len() : static_cast<usize>(limit_);
    return Ok(buf.slice_unchecked(0, cap));
  }
  void consume(usize amt) {
    const u64 n = static_cast<u64>(amt) < limit_ ? amt : limit_;
    limit_ -= n;
    inner_.consume(static_cast<usize>(n));
  }

 private:
  R inner_;
  u64 limit_;
};

template <class R>
Take<R> take(R&& inner, u64 limit) {
  return Take<R>(std::forward<R>(inner), limit);
}

// All of the first reader, then all of the second.
template <class A, class B>
class Chain final
    : public std::conditional_t<io_internal::IS_BUF_READ<A> && io_internal::IS_BUF_READ<B>, BufRead,
                                Read> {
 public:
  Chain(A&& first, B&& second) : first_(std::forward<A>(first)), second_(std::forward<B>(second)) {}

  const io_internal::Plain<A>& first() const noexcept { return first_; }
  const io_internal::Plain<B>& second() const noexcept { return second_; }
  io_internal::Plain<A>& first_mut() noexcept { return first_; }
  io_internal::Plain<B>& second_mut() noexcept { return second_; }

  Result<usize> read(SliceMut<u8> buf) {
    if (!done_first_) {
      const usize n = VREL_TRY(first_.read(buf));
      if (n != 0 || buf.is_empty()) return Ok(n);
      done_first_ = true;
    }
    return second_.read(buf);
  }
  Initializer initializer() const {
    if (io_internal::initializer_of(first_).should_initialize() ||
        io_internal::initializer_of(second_).should_initialize())
      return Initializer::zeroing();
    return Initializer::nop();
  }

  Result<Slice<u8>> fill_buf() {
    if (!done_first_) {
      Slice<u8> buf = VREL_TRY(first_.fill_buf());
      if (!buf.is_empty()) return Ok(buf);
      done_first_ = true;
    }
    return second_.fill_buf();
  }
  void consume(usize amt) {
    if (!done_first_) first_.consume(amt);
    else second_.consume(amt);
  }

 private:
  A first_;
  B second_;
  bool done_first_ = false;
};

template <class A, class B>
Chain<A, B> chain(A&& first, B&& second) {
  return Chain<A, B>(std::forward<A>(first), std::forward<B>(second));
}

// The bytes of a reader, one `read` each (wrap an unbuffered reader in a buffered one first).
template <class R>
class Bytes : public str_internal::Iterable<Bytes<R>> {
 public:
  explicit Bytes(R&& inner) : inner_(std::forward<R>(inner)) {}

  Option<Result<u8>> next() {
    u8 byte = 0;
    for (;;) {
      Result<usize> r = inner_.read(SliceMut<u8>(&byte, 1));
      if (r.is_ok()) {
        if (r.unwrap_unchecked() == 0) return None;
        return Option<Result<u8>>(Ok(byte));
      }
      if (r.unwrap_err_unchecked().kind() != ErrorKind::Interrupted)
        return Option<Result<u8>>(Err(std::move(r).unwrap_err_unchecked()));
    }
  }

 private:
  R inner_;
};

template <class R>
Bytes<R> bytes(R&& inner) {
  return Bytes<R>(std::forward<R>(inner));
}

// The lines of a buffered reader, without their line ends.
template <class B>
class Lines : public str_internal::Iterable<Lines<B>> {
 public:
  explicit Lines(B&& inner) : inner_(std::forward<B>(inner)) {}

  Option<Result<String>> next() {
    String line;
    Result<usize> r = inner_.read_line(line);
    if (r.is_err()) return Option<Result<String>>(Err(std::move(r).unwrap_err_unchecked()));
    if (r.unwrap_unchecked() == 0) return None;
    const u8* p = line.as_ptr();
    usize n = line.len();
    if (p[n - 1] == '\n') {
      --n;
      if (n != 0 && p[n - 1] == '\r') --n;
      line.truncate(n);
    }
    return Option<Result<String>>(Ok(std::move(line)));
  }

 private:
  B inner_;
};

template <class B>
Lines<B> lines(B&& inner) {
  return Lines<B>(std::forward<B>(inner));
}

// The records of a buffered reader between delimiter bytes, without the delimiter.
template <class B>
class Split : public str_internal::Iterable<Split<B>> {
 public:
  Split(B&& inner, u8 delim) : inner_(std::forward<B>(inner)), delim_(delim) {}

  Option<Result<Vec<u8>>> next() {
    Vec<u8> rec;
    Result<usize> r = inner_.read_until(delim_, rec);
    if (r.is_err()) return Option<Result<Vec<u8>>>(Err(std::move(r).unwrap_err_unchecked()));
    if (r.unwrap_unchecked() == 0) return None;
    if (rec.as_slice().get_unchecked(rec.len() - 1) == delim_) rec.truncate(rec.len() - 1);
    return Option<Result<Vec<u8>>>(Ok(std::move(rec)));
  }

 private:
  B inner_;
  u8 delim_;
};

template <class B>
Split<B> split(B&& inner, u8 delim) {
  return Split<B>(std::forward<B>(inner), delim);
}

// Everything left in `reader`, when it is UTF-8.
template <class R>
Result<String> read_to_string(R& reader) {
  String s;
  VREL_TRY(reader.read_to_string(s));
  return Ok(std::move(s));
}

}  // namespace vrel::io
