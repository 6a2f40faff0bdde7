// `FixedBuf<N>`: a text sink over a fixed array of N bytes, for formatting without a heap.
//
//   vrel::fmt::FixedBuf<64> buf;
//   vrel::fmt::write<"{}-{}">(buf, 1, 2);   buf.as_str() == "1-2"
//
// A write that does not fit fails with `fmt::Error` and leaves the buffer as it was before
// that write. The format front (included here) renders integers straight into the free bytes
// (`spare`, `room`, `commit`) when they fit, instead of building them elsewhere and copying.
#pragma once

#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/write.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::fmt {

template <usize N>
class FixedBuf final : public Write {
 public:
  Result write_str(Str s) override {
    const usize n = s.len();
    if (VREL_UNLIKELY(n > N - len_)) return Err(Error{});
    char* dst = buf_ + len_;
    const char* src = s.data();
    // Most pieces are short: copy them with two overlapping words instead of a library call.
    if constexpr (N < 16) {
      __builtin_memcpy(dst, src, n);
    } else if (n >= 8 && n <= 16) {
      u64 a, b;
      __builtin_memcpy(&a, src, 8);
      __builtin_memcpy(&b, src + n - 8, 8);
      __builtin_memcpy(dst, &a, 8);
      __builtin_memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
      u32 a, b;
      __builtin_memcpy(&a, src, 4);
      __builtin_memcpy(&b, src + n - 4, 4);
      __builtin_memcpy(dst, &a, 4);
      __builtin_memcpy(dst + n - 4, &b, 4);
    } else if (n < 4) {
      for (usize i = 0; i < n; ++i) dst[i] = src[i];
    } else {
      __builtin_memcpy(dst, src, n);
    }
    len_ = len_ + n;
    return Ok();
  }
  // In-place writing: the `room()` free bytes start at `spare()`; a writer may store anything
  // there, and `commit(n)` (n <= room()) takes the first n of them as written text, which must
  // keep the whole valid UTF-8.
  u8* spare() noexcept { return reinterpret_cast<u8*>(buf_ + len_); }
  usize room() const noexcept { return N - len_; }
  void commit(usize n) noexcept { len_ += n; }

  Str as_str() const noexcept { return Str::from_raw_parts(buf_, len_); }
  usize len() const noexcept { return len_; }
  static constexpr usize capacity() noexcept { return N; }
  void clear() noexcept { len_ = 0; }

 private:
  char buf_[N];
  usize len_ = 0;
};

}  // namespace vrel::fmt
