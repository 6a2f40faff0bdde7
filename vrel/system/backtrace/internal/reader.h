// `Reader`: a cursor over untrusted bytes (object files, debug information) that never reads
// outside them.
//
//   backtrace_internal::Reader r(section);   u32 len = r.u32_();   u64 v = r.uleb();
//   if (r.failed()) return None;
//
// A read that does not fit in the remaining bytes yields 0, empties the cursor and marks it
// failed; every later read yields 0 too. Callers therefore check `failed()` (or `is_empty()`)
// once after a group of reads instead of after each one, and every loop over a cursor ends
// because each read either consumes a byte or empties it. Multi-byte values are read in the
// byte order chosen at construction, without alignment.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/num/leb128.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

#include <cstring>

namespace vrel::backtrace::backtrace_internal {

class Reader {
 public:
  constexpr Reader() noexcept = default;
  explicit Reader(Slice<u8> bytes, bool big_endian = false) noexcept
      : p_(bytes.data()), end_(bytes.data() + bytes.len()), big_(big_endian) {}

  // The bytes of `data` from `offset` on; a failed cursor when `offset` is past the end.
  static Reader at(Slice<u8> data, u64 offset, bool big_endian = false) noexcept {
    Reader r(data, big_endian);
    r.skip(offset);
    return r;
  }

  usize remaining() const noexcept { return static_cast<usize>(end_ - p_); }
  bool is_empty() const noexcept { return p_ == end_; }
  bool failed() const noexcept { return failed_; }
  bool big_endian() const noexcept { return big_; }
  const u8* pos() const noexcept { return p_; }
  Slice<u8> rest() const noexcept { return Slice<u8>(p_, remaining()); }

  u8 u8_() noexcept {
    if (VREL_UNLIKELY(p_ == end_)) return static_cast<u8>(fail());
    return *p_++;
  }
  u16 u16_() noexcept { return static_cast<u16>(uint(2)); }
  u32 u32_() noexcept { return static_cast<u32>(uint(4)); }
  u64 u64_() noexcept { return uint(8); }

  // An unsigned value of `n` bytes (0 to 8).
  u64 uint(usize n) noexcept {
    if (VREL_UNLIKELY(remaining() < n || n > 8)) return fail();
    u64 v = 0;
    if (!big_) {
      if (n == 8) {
        std::memcpy(&v, p_, 8);
      } else if (n == 4) {
        u32 w;
        std::memcpy(&w, p_, 4);
        v = w;
      } else {
        for (usize i = n; i-- > 0;) v = (v << 8) | p_[i];
      }
    } else {
      for (usize i = 0; i < n; ++i) v = (v << 8) | p_[i];
    }
    p_ += n;
    return v;
  }

  // An unsigned LEB128 number; bits beyond 64 are dropped.
  u64 uleb() noexcept { return leb<false>(); }
  // A signed LEB128 number, sign-extended from the last byte's bit 6.
  i64 sleb() noexcept { return static_cast<i64>(leb<true>()); }

  // The next `n` bytes.
  Slice<u8> bytes(u64 n) noexcept {
    if (VREL_UNLIKELY(remaining() < n)) {
      fail();
      return Slice<u8>();
    }
    Slice<u8> s(p_, static_cast<usize>(n));
    p_ += n;
    return s;
  }
  // The next `n` bytes as a cursor of their own (same byte order).
  Reader split(u64 n) noexcept {
    Reader r(bytes(n), big_);
    r.failed_ = failed_;
    return r;
  }
  // The bytes up to the next NUL, which is consumed; fails when there is none.
  Slice<u8> cstr() noexcept {
    const void* nul = p_ == end_ ? nullptr : std::memchr(p_, 0, remaining());
    if (VREL_UNLIKELY(nul == nullptr)) {
      fail();
      return Slice<u8>();
    }
    const u8* q = static_cast<const u8*>(nul);
    Slice<u8> s(p_, static_cast<usize>(q - p_));
    p_ = q + 1;
    return s;
  }
  void skip(u64 n) noexcept {
    if (VREL_UNLIKELY(remaining() < n)) {
      fail();
      return;
    }
    p_ += n;
  }
  // Skips an unsigned LEB128 number.
  void skip_leb() noexcept {
    for (;;) {
      if (VREL_UNLIKELY(p_ == end_)) {
        fail();
        return;
      }
      if ((*p_++ & 0x80) == 0) return;
    }
  }

 private:
  template <bool SIGNED>
  u64 leb() noexcept {
    const num::Leb128 n = num::read_leb128<SIGNED>(p_, end_);
    if (VREL_UNLIKELY(n.len == 0)) return fail();
    p_ += n.len;
    return n.bits;
  }
  u64 fail() noexcept {
    failed_ = true;
    p_ = end_;
    return 0;
  }

  const u8* p_ = nullptr;
  const u8* end_ = nullptr;
  bool big_ = false;
  bool failed_ = false;
};

// The bytes [offset, offset + len) of `data`, if they lie inside it.
inline bool sub_range(Slice<u8> data, u64 offset, u64 len, Slice<u8>& out) noexcept {
  if (offset > data.len() || len > data.len() - offset) return false;
  out = Slice<u8>(data.data() + offset, static_cast<usize>(len));
  return true;
}

// Bytes equal to a text literal.
inline bool bytes_eq(Slice<u8> a, const char* lit) noexcept {
  const usize n = std::strlen(lit);
  return a.len() == n && (n == 0 || std::memcmp(a.data(), lit, n) == 0);
}

}  // namespace vrel::backtrace::backtrace_internal
