// Characters to UTF-8 and UTF-16, and UTF-16 units back to characters.
//
//   vrel::u8 buf[4];  vrel::str::encode_utf8(U'é', buf);     // "é", 2 bytes
//   for (auto r : vrel::str::decode_utf16(units)) r.is_ok() ? use(r.unwrap()) : ...;
//
// `encode_utf8`/`encode_utf16` write into the caller's buffer and panic when it is too small.
// `decode_utf16` pairs surrogates; a unit that has no partner is a `DecodeUtf16Error` carrying
// it, and decoding goes on with the next unit.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/internal/iter_support.h"
#include "vrel/core/str/internal/utf8.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

namespace vrel::str {

}  // namespace vrel::str

namespace vrel::str_internal {
[[noreturn]] VREL_COLD VREL_API void buffer_too_small(usize need, usize have, const Location& loc);
}  // namespace vrel::str_internal

namespace vrel::str {

// Encodes `c` at the start of `dst`; the encoded text. Panics with "encode_utf8: need N bytes,
// but the buffer has M" when `dst` is too short.
inline StrMut encode_utf8(char32_t c, SliceMut<u8> dst, Location loc = {}) {
  const usize need = len_utf8(c);
  if (VREL_UNLIKELY(dst.len() < need)) str_internal::buffer_too_small(need, dst.len(), loc);
  str::encode_utf8_raw(c, dst.data());
  return StrMut::from_utf8_unchecked_mut(dst.data(), need);
}
// Encodes `c` at the start of `dst`; the units written (1 or 2). Panics like `encode_utf8`.
inline SliceMut<u16> encode_utf16(char32_t c, SliceMut<u16> dst, Location loc = {}) {
  const usize need = len_utf16(c);
  if (VREL_UNLIKELY(dst.len() < need)) str_internal::buffer_too_small(need, dst.len(), loc);
  str::encode_utf16_raw(c, dst.data());
  return SliceMut<u16>(dst.data(), need);
}

// A 16-bit unit without its surrogate partner.
class DecodeUtf16Error {
 public:
  explicit constexpr DecodeUtf16Error(u16 code) noexcept : code_(code) {}
  constexpr u16 unpaired_surrogate() const noexcept { return code_; }
  static constexpr Str description() noexcept { return "unpaired surrogate found"; }
  constexpr bool operator==(const DecodeUtf16Error&) const = default;

 private:
  friend struct fmt::Debug<DecodeUtf16Error>;
  u16 code_;
};

// Characters from any iterator `I` of 16-bit units (a `next()` returning `Option<u16>`). After
// an error for a high surrogate, the unit that broke the pair is decoded afresh next time.
template <class I>
class DecodeUtf16 : public str_internal::Iterable<DecodeUtf16<I>> {
 public:
  explicit DecodeUtf16(I iter) noexcept : iter_(std::move(iter)), buf_() {}

  Option<Result<char32_t, DecodeUtf16Error>> next() {
    u16 u;
    if (buf_.is_some()) {
      u = *buf_;
      buf_ = None;
    } else {
      Option<u16> n = iter_.next();
      if (n.is_none()) return None;
      u = *n;
    }
    if (u < 0xD800 || u > 0xDFFF) return Result<char32_t, DecodeUtf16Error>(Ok(static_cast<char32_t>(u)));
    if (u >= 0xDC00) return Result<char32_t, DecodeUtf16Error>(Err(DecodeUtf16Error(u)));
    Option<u16> low = iter_.next();
    if (low.is_none()) return Result<char32_t, DecodeUtf16Error>(Err(DecodeUtf16Error(u)));
    if (*low < 0xDC00 || *low > 0xDFFF) {
      buf_ = *low;
      return Result<char32_t, DecodeUtf16Error>(Err(DecodeUtf16Error(u)));
    }
    const u32 c = 0x10000 + ((static_cast<u32>(u - 0xD800) << 10) | static_cast<u32>(*low - 0xDC00));
    return Result<char32_t, DecodeUtf16Error>(Ok(static_cast<char32_t>(c)));
  }

 private:
  I iter_;
  Option<u16> buf_;
};

}  // namespace vrel::str

namespace vrel::str_internal {
// The units of a slice, one at a time.
class UnitIter {
 public:
  explicit UnitIter(Slice<u16> units) noexcept : p_(units.data()), end_(units.data() + units.len()) {}
  Option<u16> next() noexcept {
    if (p_ == end_) return None;
    return *p_++;
  }

 private:
  const u16* p_;
  const u16* end_;
};
}  // namespace vrel::str_internal

namespace vrel::str {

template <class I>
DecodeUtf16<I> decode_utf16(I iter) {
  return DecodeUtf16<I>(std::move(iter));
}
inline DecodeUtf16<str_internal::UnitIter> decode_utf16(Slice<u16> units) {
  return DecodeUtf16<str_internal::UnitIter>(str_internal::UnitIter(units));
}

}  // namespace vrel::str

namespace vrel {
// "unpaired surrogate found: d800"
template <>
struct fmt::Display<str::DecodeUtf16Error> {
  VREL_API static fmt::Result fmt(const str::DecodeUtf16Error& e, fmt::Formatter& f);
};
// DecodeUtf16Error { code: 55296 }
template <>
struct fmt::Debug<str::DecodeUtf16Error> {
  VREL_API static fmt::Result fmt(const str::DecodeUtf16Error& e, fmt::Formatter& f);
};
}  // namespace vrel
