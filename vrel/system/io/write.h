// `io::Write`: a sink for bytes, and the writing algorithms every sink inherits; formatted
// writing into any sink.
//
//   VREL_TRY(out.write_all(bytes));
//   VREL_TRY(vrel::io::write<"{} of {}\n">(out, done, total));
//
// An implementation supplies `write` (take a prefix of the range, return the count) and
// `flush`, and may replace any other operation. The defaults: `write_vectored` writes the first
// non-empty slice; `write_all` loops until everything is taken, retrying `Interrupted`, and
// fails with `WriteZero` "failed to write whole buffer" when `write` takes nothing;
// `write_all_vectored` does the same over a slice sequence, advancing the caller's slices as it
// goes (so their contents afterwards are unspecified), and makes no call for a sequence with no
// bytes; `write_fmt` renders a format request into the sink through `write_all` and reports the
// first I/O error (or `Other` "formatter error" when a formatting function failed by itself).
// Bytes taken before a failure stay written. Nothing here is synchronized.
//
// Virtual slot order (after the two destructor slots): `write`, `write_vectored`,
// `is_write_vectored`, `flush`, `write_all`, `write_all_vectored`, `write_fmt`.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/write.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"

#include <concepts>
#include <utility>

namespace vrel::io {

namespace io_internal {

VREL_COLD VREL_API Error write_zero();
VREL_COLD VREL_API Error formatter_error();

// Anything with a `write` of the library's shape (a `Write`, or a descriptor owner).
template <class W>
concept Writer = requires(W& w, Slice<u8> buf) {
  { w.write(buf) } -> std::same_as<Result<usize>>;
};

template <class W>
Result<Unit> write_all_loop(W& w, Slice<u8> buf) {
  while (!buf.is_empty()) {
    Result<usize> res = w.write(buf);
    if (VREL_LIKELY(res.is_ok())) {
      const usize n = res.unwrap_unchecked();
      if (VREL_UNLIKELY(n == 0)) return Err(write_zero());
      if (VREL_UNLIKELY(n > buf.len())) slice::slice_start_index_len_fail(n, buf.len(), Location{});
      buf = buf.slice_unchecked(n, buf.len());
    } else if (res.unwrap_err_unchecked().kind() != ErrorKind::Interrupted) {
      return Err(std::move(res).unwrap_err_unchecked());
    }
  }
  return Ok();
}

// `write_vectored` for a writer without a vectored form: the first non-empty slice.
template <class W>
Result<usize> write_vectored_first(W& w, Slice<IoSlice> bufs) {
  for (const IoSlice& b : bufs)
    if (!b.is_empty()) return w.write(b.as_slice());
  return w.write(Slice<u8>());
}

}  // namespace io_internal

class VREL_API Write {
 public:
  // A writer that buffers sends what it holds when released, which runs the inner writer's
  // code; a panic there must be able to unwind out of the destructor.
  virtual ~Write() noexcept(false);

  // Takes a prefix of `buf`; returns its length.
  virtual Result<usize> write(Slice<u8> buf) = 0;
  // Gathers from `bufs` in order. Default: `write` of the first non-empty slice.
  virtual Result<usize> write_vectored(Slice<IoSlice> bufs);
  // Whether `write_vectored` is more than the default. Default: false.
  virtual bool is_write_vectored() const;
  // Pushes buffered bytes on to their destination.
  virtual Result<Unit> flush() = 0;
  // Writes all of `buf`.
  virtual Result<Unit> write_all(Slice<u8> buf);
  // Writes all bytes of `bufs`, advancing the slices as they are written.
  virtual Result<Unit> write_all_vectored(SliceMut<IoSlice> bufs);
  // Renders `args` into this sink.
  virtual Result<Unit> write_fmt(const fmt::Arguments& args);

  // The writer itself, for the adapters that borrow one.
  Write& by_ref() noexcept { return *this; }

 protected:
  Write() = default;
  Write(const Write&) = default;
  Write(Write&&) = default;
  Write& operator=(const Write&) = default;
  Write& operator=(Write&&) = default;
};

namespace write_fmt {
// The text sink the formatting engine writes through: each piece goes to the writer's
// `write_all`; the first I/O failure is kept in `error` (replacing any earlier one) and stops
// the engine.
class VREL_API Adaptor final : public fmt::Write {
 public:
  explicit Adaptor(io::Write& w) noexcept : inner(&w), error(Ok()) {}
  fmt::Result write_str(Str s) override;

  io::Write* inner;
  Result<Unit> error;
};
}  // namespace write_fmt

// Renders the format string with its arguments into `w`.
template <fmt::FormatString S, class... A>
Result<Unit> write(Write& w, const A&... a) {
  return fmt::with_args<S>([&w](const fmt::Arguments& args) { return w.write_fmt(args); }, a...);
}

}  // namespace vrel::io
