// `FixedBuf<N>`: a text sink over a fixed array of N bytes, for formatting without a heap.
//
//   vrel::fmt::FixedBuf<64> buf;
//   vrel::fmt::write<"{}-{}">(buf, 1, 2);   buf.as_str() == "1-2"
//
// A write that does not fit fails with `fmt::Error` and leaves the buffer as it was before
// that write.
#pragma once

#include "vrel/core/fmt/write.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::fmt {

template <usize N>
class FixedBuf final : public Write {
 public:
  Result write_str(Str s) override {
    if (VREL_UNLIKELY(s.len() > N - len_)) return Err(Error{});
    __builtin_memcpy(buf_ + len_, s.data(), s.len());
    len_ += s.len();
    return Ok();
  }
  Str as_str() const noexcept { return Str::from_raw_parts(buf_, len_); }
  usize len() const noexcept { return len_; }
  static constexpr usize capacity() noexcept { return N; }
  void clear() noexcept { len_ = 0; }

 private:
  char buf_[N];
  usize len_ = 0;
};

}  // namespace vrel::fmt
