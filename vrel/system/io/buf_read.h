// `io::BufRead`: a reader with a buffer of its own, which can hand out what it holds and read
// up to a delimiter.
//
//   vrel::String line;   while (VREL_TRY(r.read_line(line)) != 0) { use(line); line.clear(); }
//   vrel::Vec<vrel::u8> rec;   VREL_TRY(r.read_until(0, rec));
//
// An implementation supplies `fill_buf` (the buffered bytes, refilled when empty; empty means
// the end of the stream) and `consume` (mark a count of them used). `read_until` appends bytes
// up to and including the delimiter (or to the end) and returns the count; `read_line` does so
// for the newline and keeps the new text only when it is UTF-8 (`InvalidData` "stream did not
// contain valid UTF-8" otherwise). Both retry `Interrupted` and keep what was appended before a
// failure.
//
// Virtual slot order (after `Read`'s): `fill_buf`, `consume`, `read_until`, `read_line`.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/read.h"
#include "vrel/system/memchr.h"

#include <concepts>
#include <utility>

namespace vrel::io {

namespace io_internal {

template <class B>
concept BufReader = requires(B& r, usize n) {
  { r.fill_buf() } -> std::same_as<Result<Slice<u8>>>;
  r.consume(n);
};

template <class B>
Result<usize> read_until(B& r, u8 delim, Vec<u8>& buf) {
  usize read = 0;
  for (;;) {
    bool done;
    usize used;
    {
      Result<Slice<u8>> avail = r.fill_buf();
      if (VREL_UNLIKELY(avail.is_err())) {
        if (avail.unwrap_err_unchecked().kind() == ErrorKind::Interrupted) continue;
        return Err(std::move(avail).unwrap_err_unchecked());
      }
      Slice<u8> a = avail.unwrap_unchecked();
      if (Option<usize> i = memchr::memchr(delim, a)) {
        buf.extend_from_slice(a.slice_unchecked(0, *i + 1));
        used = *i + 1;
        done = true;
      } else {
        buf.extend_from_slice(a);
        used = a.len();
        done = false;
      }
    }
    r.consume(used);
    read += used;
    if (done || used == 0) return Ok(read);
  }
}

}  // namespace io_internal

class VREL_API BufRead : public Read {
 public:
  // The buffered bytes, refilling from the inner reader when none are left.
  virtual Result<Slice<u8>> fill_buf() = 0;
  // Marks the first `amt` buffered bytes as used (at most what `fill_buf` gave).
  virtual void consume(usize amt) = 0;
  // Appends up to and including `delim`; returns the count appended (0 at the end).
  virtual Result<usize> read_until(u8 delim, Vec<u8>& buf);
  // Appends up to and including the next newline, when the new text is UTF-8.
  virtual Result<usize> read_line(String& buf);

  BufRead& by_ref() noexcept { return *this; }

 protected:
  BufRead() = default;
  BufRead(const BufRead&) = default;
  BufRead(BufRead&&) = default;
  BufRead& operator=(const BufRead&) = default;
  BufRead& operator=(BufRead&&) = default;
};

}  // namespace vrel::io
