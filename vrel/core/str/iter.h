// The iterators over a text's characters, bytes and UTF-16 units.
//
//   for (char32_t c : s.chars()) ...;          for (auto [i, c] : s.char_indices()) ...;
//   vrel::str::Chars it = s.chars();  it.next();  it.next_back();  it.as_str();
//
// Each iterator borrows the text and yields items through `next()`, which returns an empty
// `Option` at the end (and keeps doing so); `Chars`, `CharIndices` and `Bytes` also walk from the
// back with `next_back()`. A range-for loop consumes the iterator it runs over.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/internal/iter_support.h"
#include "vrel/core/str/internal/utf8.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

namespace vrel::str {

// The characters of a text, front to back (and back to front).
class Chars : public str_internal::Iterable<Chars> {
 public:
  explicit Chars(Str s) noexcept : p_(s.as_ptr()), end_(s.as_ptr() + s.len()) {}

  Option<char32_t> next() noexcept {
    if (p_ == end_) return None;
    return str::decode_utf8_unchecked(p_);
  }
  Option<char32_t> next_back() noexcept {
    if (p_ == end_) return None;
    return str::decode_utf8_back_unchecked(end_);
  }
  // The characters not yet taken.
  Str as_str() const noexcept { return Str::from_utf8_unchecked(p_, static_cast<usize>(end_ - p_)); }
  // Takes the rest and counts it.
  usize count() noexcept {
    usize n = str_internal::char_count(as_str());
    p_ = end_;
    return n;
  }
  // Bytes not yet taken (what `CharIndices` derives offsets from).
  usize remaining_bytes() const noexcept { return static_cast<usize>(end_ - p_); }

 private:
  const u8* p_;
  const u8* end_;
};

// A character with the byte offset at which it starts.
struct IndexedChar {
  usize index;
  char32_t ch;
  constexpr bool operator==(const IndexedChar&) const = default;
};

// The characters with their byte offsets.
class CharIndices : public str_internal::Iterable<CharIndices> {
 public:
  explicit CharIndices(Str s) noexcept : front_offset_(0), iter_(s) {}

  Option<IndexedChar> next() noexcept {
    const usize before = iter_.remaining_bytes();
    Option<char32_t> c = iter_.next();
    if (c.is_none()) return None;
    const usize index = front_offset_;
    front_offset_ += before - iter_.remaining_bytes();
    return IndexedChar{index, *c};
  }
  Option<IndexedChar> next_back() noexcept {
    Option<char32_t> c = iter_.next_back();
    if (c.is_none()) return None;
    return IndexedChar{front_offset_ + iter_.remaining_bytes(), *c};
  }
  Str as_str() const noexcept { return iter_.as_str(); }
  // The offset of the next character from the front (the length when none is left).
  usize offset() const noexcept { return front_offset_; }

 private:
  friend struct fmt::Debug<CharIndices>;
  usize front_offset_;
  Chars iter_;
};

// The bytes of a text.
class Bytes : public str_internal::Iterable<Bytes> {
 public:
  explicit Bytes(Str s) noexcept : p_(s.as_ptr()), end_(s.as_ptr() + s.len()) {}

  Option<u8> next() noexcept {
    if (p_ == end_) return None;
    return *p_++;
  }
  Option<u8> next_back() noexcept {
    if (p_ == end_) return None;
    return *--end_;
  }
  usize len() const noexcept { return static_cast<usize>(end_ - p_); }

 private:
  friend struct fmt::Debug<Bytes>;
  const u8* p_;
  const u8* end_;
};

// The UTF-16 units of a text. A character above U+FFFF gives its high surrogate and keeps the
// low one pending (`extra`, 0 when none) for the next call.
class EncodeUtf16 : public str_internal::Iterable<EncodeUtf16> {
 public:
  explicit EncodeUtf16(Str s) noexcept : chars_(s), extra_(0) {}

  Option<u16> next() noexcept {
    if (extra_ != 0) {
      const u16 low = extra_;
      extra_ = 0;
      return low;
    }
    Option<char32_t> c = chars_.next();
    if (c.is_none()) return None;
    u16 units[2];
    if (str::encode_utf16_raw(*c, units) == 2) extra_ = units[1];
    return units[0];
  }

 private:
  Chars chars_;
  u16 extra_;
};

}  // namespace vrel::str

namespace vrel {

// Chars(['a', 'b'])
template <>
struct fmt::Debug<str::Chars> {
  VREL_API static fmt::Result fmt(const str::Chars& c, fmt::Formatter& f);
};
// CharIndices { front_offset: 0, iter: Chars([..]) }
template <>
struct fmt::Debug<str::CharIndices> {
  VREL_API static fmt::Result fmt(const str::CharIndices& c, fmt::Formatter& f);
};
// Bytes([104, 105]): the bytes not yet taken.
template <>
struct fmt::Debug<str::Bytes> {
  VREL_API static fmt::Result fmt(const str::Bytes& b, fmt::Formatter& f);
};
// EncodeUtf16 { .. }
template <>
struct fmt::Debug<str::EncodeUtf16> {
  VREL_API static fmt::Result fmt(const str::EncodeUtf16& e, fmt::Formatter& f);
};
// (0, 'a')
template <>
struct fmt::Debug<str::IndexedChar> {
  VREL_API static fmt::Result fmt(const str::IndexedChar& c, fmt::Formatter& f);
};

inline str::Chars Str::chars() const noexcept { return str::Chars(*this); }
inline str::CharIndices Str::char_indices() const noexcept { return str::CharIndices(*this); }
inline str::Bytes Str::bytes() const noexcept { return str::Bytes(*this); }
inline str::EncodeUtf16 Str::encode_utf16() const noexcept { return str::EncodeUtf16(*this); }

}  // namespace vrel
