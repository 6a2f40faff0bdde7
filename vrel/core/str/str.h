// `Str`: a borrowed view of UTF-8 text (pointer and length in bytes).
//
//   vrel::Str s = "héllo";        // from a string literal: 6 bytes, 5 characters
//   s.len();  s.as_bytes();
//
// A `Str` never owns its bytes and always holds valid UTF-8: string literals are UTF-8 in this
// library's build, and every other way in (`str::from_utf8`) validates. The constructors that
// skip validation say so in their name. An empty view points at a static empty string, never
// at null, so `data()` is always safe to hand to `memcpy`.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <type_traits>

namespace vrel {

template <class T>
class Slice;
template <class T>
struct FromStr;

class Str {
 public:
  constexpr Str() noexcept : ptr_(""), len_(0) {}

  // From a string literal (or any character array holding UTF-8 followed by a NUL): the
  // terminating NUL is not part of the view.
  template <usize N>
  constexpr Str(const char (&s)[N]) noexcept : ptr_(s), len_(N - 1) {}

  // From bytes the caller guarantees to be UTF-8.
  static constexpr Str from_raw_parts(const char* p, usize len) noexcept { return Str(p, len); }
  static Str from_utf8_unchecked(const u8* p, usize len) noexcept {
    return Str(reinterpret_cast<const char*>(p), len);
  }
  static Str from_utf8_unchecked(Slice<u8> bytes) noexcept;

  constexpr usize len() const noexcept { return len_; }
  constexpr bool is_empty() const noexcept { return len_ == 0; }
  constexpr const char* data() const noexcept { return ptr_; }
  const u8* as_ptr() const noexcept { return reinterpret_cast<const u8*>(ptr_); }
  Slice<u8> as_bytes() const noexcept;

  constexpr const char* begin() const noexcept { return ptr_; }
  constexpr const char* end() const noexcept { return ptr_ + len_; }

  // Byte at `i`, unchecked (callers index only below `len()`).
  constexpr u8 byte(usize i) const noexcept { return static_cast<u8>(ptr_[i]); }

  // The bytes [from, to), with no boundary or range check.
  constexpr Str slice_unchecked(usize from, usize to) const noexcept { return Str(ptr_ + from, to - from); }

  constexpr bool operator==(const Str& o) const noexcept {
    if (len_ != o.len_) return false;
    if (std::is_constant_evaluated()) {
      for (usize i = 0; i < len_; ++i)
        if (ptr_[i] != o.ptr_[i]) return false;
      return true;
    }
    return len_ == 0 || __builtin_memcmp(ptr_, o.ptr_, len_) == 0;
  }

  // Parses the text as a `T` through `FromStr<T>` ("vrel/core/str/from_str.h").
  template <class T>
  auto parse() const {
    return FromStr<T>::from_str(*this);
  }

  // Lexicographic byte order, which for UTF-8 is also code point order.
  int compare(const Str& o) const noexcept;
  bool operator<(const Str& o) const noexcept { return compare(o) < 0; }
  bool operator<=(const Str& o) const noexcept { return compare(o) <= 0; }
  bool operator>(const Str& o) const noexcept { return compare(o) > 0; }
  bool operator>=(const Str& o) const noexcept { return compare(o) >= 0; }

 private:
  constexpr Str(const char* p, usize len) noexcept : ptr_(p), len_(len) {}

  const char* ptr_;
  usize len_;
};

static_assert(sizeof(Str) == 16);

// `Display` pads the text; `Debug` writes it quoted and escaped.
template <>
struct fmt::Display<Str> {
  VREL_API static fmt::Result fmt(const Str& s, fmt::Formatter& f);
};
template <>
struct fmt::Debug<Str> {
  VREL_API static fmt::Result fmt(const Str& s, fmt::Formatter& f);
};

inline int Str::compare(const Str& o) const noexcept {
  usize n = len_ < o.len_ ? len_ : o.len_;
  int c = n == 0 ? 0 : __builtin_memcmp(ptr_, o.ptr_, n);
  if (c != 0) return c;
  return len_ < o.len_ ? -1 : (len_ > o.len_ ? 1 : 0);
}

}  // namespace vrel

#include "vrel/core/slice/slice.h"
