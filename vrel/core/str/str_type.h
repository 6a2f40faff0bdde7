// `Str` alone: the borrowed UTF-8 text type, its checked slicing and comparison, without the
// iterators, the pattern search and the trimming operations it declares (those live in
// "vrel/core/str/ops.h"). Programs include "vrel/core/str/str.h", which brings both; this header
// exists for the formatting and panic headers that the operations themselves depend on, which
// need the complete type before the operations can be defined.
//
// A `Str` never owns its bytes and always holds valid UTF-8: string literals are UTF-8 in this
// library's build, and every other way in (`str::from_utf8`) validates. The constructors that
// skip validation say so in their name. An empty view points at a static empty string, never
// at null, so `data()` is always safe to hand to `memcpy`.
//
// Byte offsets are the only indices. Slicing is checked: `slice`, `slice_from`, `slice_to`,
// the inclusive forms and `split_at` panic (through `str::slice_error_fail`, at the caller's
// position) unless both ends are character boundaries within the text; the `get` forms return
// an empty `Option` instead.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/hash/hash.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <compare>
#include <concepts>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vrel {

template <class T>
class Slice;
template <class T>
struct FromStr;
template <class T>
class Option;
template <class T, class E>
class Result;
class Location;
class Str;

namespace str_internal {
struct IsWhiteSpace;
struct IsAsciiWhitespace;
}  // namespace str_internal

namespace str {
class Utf8Error;
// A contiguous range of `char` seen through `data()` and `size()`: `std::string`,
// `std::string_view`, `std::vector<char>`, `std::span<const char>`, ...
template <class R>
concept CharRange = requires(const R& r) {
  { r.data() } -> std::convertible_to<const char*>;
  { r.size() } -> std::convertible_to<usize>;
} && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<decltype(std::declval<const R&>().data())>>, char>;

class Chars;
class CharIndices;
class Bytes;
class EncodeUtf16;
class Lines;
class LinesAny;
template <class Pred>
class NonEmptySplit;
using SplitWhitespace = NonEmptySplit<str_internal::IsWhiteSpace>;
using SplitAsciiWhitespace = NonEmptySplit<str_internal::IsAsciiWhitespace>;

// Panics for a bad slice of `s` by [begin, end) with the message that names the first
// violated rule: an end beyond the text, begin after end, or an end inside a character.
[[noreturn]] VREL_COLD VREL_API void slice_error_fail(Str s, usize begin, usize end, const Location& loc);
// Panics for an inclusive range that ends at the largest machine word.
[[noreturn]] VREL_COLD VREL_API void slice_end_index_overflow_fail(const Location& loc);
}  // namespace str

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
  // A view of the characters of any contiguous `char` range (`std::string`, `std::string_view`,
  // `std::vector<char>`, ...) when they are UTF-8, else the error that says where they are not
  // ("vrel/core/str/validations.h"). The range must outlive the view.
  template <str::CharRange R>
  static Result<Str, str::Utf8Error> from_chars(const R& r) noexcept;
  // The same without the check: the caller guarantees UTF-8.
  template <str::CharRange R>
  static constexpr Str from_chars_unchecked(const R& r) noexcept {
    return Str(r.data(), static_cast<usize>(r.size()));
  }

  constexpr usize len() const noexcept { return len_; }
  constexpr bool is_empty() const noexcept { return len_ == 0; }
  constexpr const char* data() const noexcept { return ptr_; }
  const u8* as_ptr() const noexcept { return reinterpret_cast<const u8*>(ptr_); }
  Slice<u8> as_bytes() const noexcept;

  constexpr const char* begin() const noexcept { return ptr_; }
  constexpr const char* end() const noexcept { return ptr_ + len_; }

  // The same bytes as a standard view (the conversion is implicit: every `Str` is one).
  constexpr std::string_view as_string_view() const noexcept { return std::string_view(ptr_, len_); }
  constexpr operator std::string_view() const noexcept { return as_string_view(); }

  // Byte at `i`, unchecked (callers index only below `len()`).
  constexpr u8 byte(usize i) const noexcept { return static_cast<u8>(ptr_[i]); }

  // The bytes [from, to), with no boundary or range check.
  constexpr Str slice_unchecked(usize from, usize to) const noexcept { return Str(ptr_ + from, to - from); }

  // ---- Character boundaries and checked slicing ------------------------------------------

  // Whether byte offset `i` starts a character or is the end: 0, `len()`, or an index below
  // the length whose byte is not a continuation byte (10xxxxxx). Beyond the length: false.
  constexpr bool is_char_boundary(usize i) const noexcept {
    if (i == 0) return true;
    if (i < len_) return static_cast<signed char>(ptr_[i]) >= -0x40;
    return i == len_;
  }
  // The largest boundary at or below `i` (`len()` when `i` is beyond it).
  constexpr usize floor_char_boundary(usize i) const noexcept {
    if (i >= len_) return len_;
    while (!is_char_boundary(i)) --i;
    return i;
  }

  // The text [from, to); panics unless from <= to <= len() and both are boundaries. (The
  // template parameter only defers the need for the complete `Location` to the call.)
  template <class L = Location>
  Str slice(usize from, usize to, L loc = {}) const {
    if (VREL_UNLIKELY(!(from <= to && is_char_boundary(from) && is_char_boundary(to))))
      str::slice_error_fail(*this, from, to, loc);
    return slice_unchecked(from, to);
  }
  // [from, len())
  template <class L = Location>
  Str slice_from(usize from, L loc = {}) const {
    if (VREL_UNLIKELY(!is_char_boundary(from))) str::slice_error_fail(*this, from, len_, loc);
    return slice_unchecked(from, len_);
  }
  // [0, to)
  template <class L = Location>
  Str slice_to(usize to, L loc = {}) const {
    if (VREL_UNLIKELY(!is_char_boundary(to))) str::slice_error_fail(*this, 0, to, loc);
    return slice_unchecked(0, to);
  }
  // [from, last]
  template <class L = Location>
  Str slice_inclusive(usize from, usize last, L loc = {}) const {
    if (VREL_UNLIKELY(last == static_cast<usize>(-1))) str::slice_end_index_overflow_fail(loc);
    return slice(from, last + 1, loc);
  }
  // [0, last]
  template <class L = Location>
  Str slice_to_inclusive(usize last, L loc = {}) const {
    if (VREL_UNLIKELY(last == static_cast<usize>(-1))) str::slice_end_index_overflow_fail(loc);
    return slice_to(last + 1, loc);
  }
  // ([0, mid), [mid, len())); panics unless `mid` is a boundary.
  template <class L = Location>
  std::pair<Str, Str> split_at(usize mid, L loc = {}) const {
    if (VREL_UNLIKELY(!is_char_boundary(mid))) str::slice_error_fail(*this, 0, mid, loc);
    return {slice_unchecked(0, mid), slice_unchecked(mid, len_)};
  }
  // The same ranges without panicking: empty unless the range is valid.
  inline Option<Str> get(usize from, usize to) const noexcept;
  inline Option<Str> get_from(usize from) const noexcept;
  inline Option<Str> get_to(usize to) const noexcept;

  // ---- Iteration ("vrel/core/str/ops.h") --------------------------------------------------

  inline str::Chars chars() const noexcept;
  inline str::CharIndices char_indices() const noexcept;
  inline str::Bytes bytes() const noexcept;
  inline str::EncodeUtf16 encode_utf16() const noexcept;
  // Lines ended by "\n" or "\r\n"; a final line without an ending counts, a final empty one
  // does not.
  inline str::Lines lines() const noexcept;
  // The same lines under their older name.
  inline str::LinesAny lines_any() const noexcept;
  // The non-empty pieces between runs of White_Space characters.
  inline str::SplitWhitespace split_whitespace() const noexcept;
  // The non-empty pieces between runs of ASCII whitespace (space, \t, \n, \f, \r).
  inline str::SplitAsciiWhitespace split_ascii_whitespace() const noexcept;

  // ---- Pattern search ("vrel/core/str/ops.h") ---------------------------------------------
  // A pattern is a character (`char32_t`), a text (anything that converts to `Str`), a set of
  // characters (`Slice<char32_t>`) or a predicate callable as `bool(char32_t)`.

  template <class P>
  bool contains(const P& pat) const;
  template <class P>
  bool starts_with(const P& pat) const;
  template <class P>
  bool ends_with(const P& pat) const;
  // Byte offset of the first (last) match.
  template <class P>
  Option<usize> find(const P& pat) const;
  template <class P>
  Option<usize> rfind(const P& pat) const;
  // The pieces between matches; `split_terminator` drops one empty final piece.
  template <class P>
  auto split(const P& pat) const;
  template <class P>
  auto split_terminator(const P& pat) const;
  // The same pieces from the back.
  template <class P>
  auto rsplit(const P& pat) const;
  template <class P>
  auto rsplit_terminator(const P& pat) const;
  // At most `n` pieces, split from the front (back); the last one is the unsplit rest.
  template <class P>
  auto splitn(usize n, const P& pat) const;
  template <class P>
  auto rsplitn(usize n, const P& pat) const;
  // The pieces with each match kept at the end of the piece it ends; no empty final piece.
  template <class P>
  auto split_inclusive(const P& pat) const;
  // (before, after) the first (last) match.
  template <class P>
  Option<std::pair<Str, Str>> split_once(const P& pat) const;
  template <class P>
  Option<std::pair<Str, Str>> rsplit_once(const P& pat) const;
  // The non-overlapping matches, from the front (back), as texts or as (offset, text) pairs.
  template <class P>
  auto matches(const P& pat) const;
  template <class P>
  auto rmatches(const P& pat) const;
  template <class P>
  auto match_indices(const P& pat) const;
  template <class P>
  auto rmatch_indices(const P& pat) const;
  // The text without one leading (trailing) match.
  template <class P>
  Option<Str> strip_prefix(const P& pat) const;
  template <class P>
  Option<Str> strip_suffix(const P& pat) const;
  // The text without all leading and/or trailing matches.
  template <class P>
  Str trim_matches(const P& pat) const;
  template <class P>
  Str trim_start_matches(const P& pat) const;
  template <class P>
  Str trim_end_matches(const P& pat) const;
  // Without leading and/or trailing White_Space.
  inline Str trim() const noexcept;
  inline Str trim_start() const noexcept;
  inline Str trim_end() const noexcept;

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
  std::strong_ordering operator<=>(const Str& o) const noexcept { return compare(o) <=> 0; }

 private:
  constexpr Str(const char* p, usize len) noexcept : ptr_(p), len_(len) {}

  const char* ptr_;
  usize len_;
};

static_assert(sizeof(Str) == 16);

// `StrMut`: an exclusive view of UTF-8 text, as `str::from_utf8_mut` hands it out. Writes must
// keep the text valid UTF-8; the ASCII case changes do.
class StrMut {
 public:
  static StrMut from_utf8_unchecked_mut(u8* p, usize len) noexcept { return StrMut(p, len); }

  usize len() const noexcept { return len_; }
  bool is_empty() const noexcept { return len_ == 0; }
  Str as_str() const noexcept { return len_ == 0 ? Str() : Str::from_utf8_unchecked(ptr_, len_); }
  operator Str() const noexcept { return as_str(); }
  // The bytes; the caller keeps them valid UTF-8.
  u8* as_mut_ptr() const noexcept { return ptr_; }

  void make_ascii_uppercase() const noexcept {
    for (usize i = 0; i < len_; ++i)
      if (ptr_[i] >= 'a' && ptr_[i] <= 'z') ptr_[i] = static_cast<u8>(ptr_[i] - 0x20);
  }
  void make_ascii_lowercase() const noexcept {
    for (usize i = 0; i < len_; ++i)
      if (ptr_[i] >= 'A' && ptr_[i] <= 'Z') ptr_[i] = static_cast<u8>(ptr_[i] + 0x20);
  }

 private:
  StrMut(u8* p, usize len) noexcept : ptr_(p), len_(len) {}
  u8* ptr_;
  usize len_;
};

// `Display` pads the text; `Debug` writes it quoted and escaped.
template <>
struct fmt::Display<Str> {
  VREL_API static fmt::Result fmt(const Str& s, fmt::Formatter& f);
};
template <>
struct fmt::Debug<Str> {
  VREL_API static fmt::Result fmt(const Str& s, fmt::Formatter& f);
};

// A `StrMut` renders as the text it views.
template <>
struct fmt::Display<StrMut> {
  VREL_API static fmt::Result fmt(const StrMut& s, fmt::Formatter& f);
};
template <>
struct fmt::Debug<StrMut> {
  VREL_API static fmt::Result fmt(const StrMut& s, fmt::Formatter& f);
};

// `Hash`: the length, then the bytes (so that text hashes as its bytes' sequence would, and
// neighbouring texts cannot trade bytes).
template <>
struct hash::Hash<Str> {
  template <class H>
  VREL_INLINE static void hash(Str s, H& h) {
    h.write_length_prefix(s.len());
    h.write(s.as_ptr(), s.len());
  }
};

inline int Str::compare(const Str& o) const noexcept {
  usize n = len_ < o.len_ ? len_ : o.len_;
  int c = n == 0 ? 0 : __builtin_memcmp(ptr_, o.ptr_, n);
  if (c != 0) return c;
  return len_ < o.len_ ? -1 : (len_ > o.len_ ? 1 : 0);
}

}  // namespace vrel
