// `String`: owned, growable UTF-8 text.
//
//   vrel::String s = vrel::String::from("héllo");
//   s.push_str(", world");   s.push(U'!');   vrel::Str v = s.as_str();   s.truncate(2);
//
// A `String` is exactly a `Vec<u8>` (pointer, capacity, length, in this order) whose bytes
// [0, len) are always valid UTF-8; every operation keeps that, and the ones that take byte
// offsets panic when an offset is not on a character boundary ("assertion failed:
// self.is_char_boundary(...)"). Appends grow by the shared amortized policy; clones and
// conversions from text allocate exactly the length. Moving a `String` moves the three words;
// copying clones. `fmt::write` takes a `String` as its sink and appends to it (through a
// `StringWriter`, so the string stays three words); `format_to` ("vrel/alloc/fmt.h") does the same.
//
// From bytes and 16-bit units: `from_utf8` takes a `Vec<u8>` over as it is when it holds
// UTF-8 and otherwise hands it back inside the error; `from_utf8_lossy` borrows valid input
// and otherwise builds a new text with U+FFFD for each broken sequence; `from_utf16` rejects
// a surrogate without its partner, `from_utf16_lossy` replaces it with U+FFFD. None of them
// panics on bad input.
#pragma once

#include "vrel/alloc/boxed.h"
#include "vrel/alloc/collections/try_reserve_error.h"
#include "vrel/alloc/string_error.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/hash/hash.h"
#include "vrel/core/fmt/write.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/range.h"
#include "vrel/core/str/str.h"
#include "vrel/core/str/utf8.h"
#include "vrel/core/str/validations.h"
#include "vrel/core/types.h"

#include <compare>
#include <string>
#include <string_view>
#include <utility>

namespace vrel {

class String;
template <class B>
class Cow;

namespace string_internal {

// Start of a character: not a continuation byte (0x80..0xBF).
constexpr bool is_char_start(u8 b) noexcept { return static_cast<i8>(b) >= -0x40; }

// The scalar starting at `p` in valid UTF-8, and its length.
struct Decoded {
  char32_t c;
  usize len;
};
constexpr Decoded decode(const u8* p) noexcept {
  const u8* q = p;
  const char32_t c = str::decode_utf8_unchecked(q);
  return {c, static_cast<usize>(q - p)};
}
// The scalar ending just before `end` in valid UTF-8 (at least one byte lies before it).
constexpr Decoded decode_back(const u8* end) noexcept {
  const u8* q = end;
  const char32_t c = str::decode_utf8_back_unchecked(q);
  return {c, static_cast<usize>(end - q)};
}

[[noreturn]] VREL_COLD VREL_API void char_boundary_fail(Str what, const Location& loc);

}  // namespace string_internal

namespace string {

// The text of a byte range removed from a `String`, handed out character by character. When
// the drain ends, the range is cut out of the string (the tail moves down). While it lives the
// string must not be touched.
class VREL_API Drain {
 public:
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;
  ~Drain();

  Option<char32_t> next() noexcept {
    if (cur_ == end_) return None;
    string_internal::Decoded d = string_internal::decode(cur_);
    cur_ += d.len;
    return d.c;
  }
  Option<char32_t> next_back() noexcept {
    if (cur_ == end_) return None;
    string_internal::Decoded d = string_internal::decode_back(end_);
    end_ -= d.len;
    return d.c;
  }
  // The part of the range not yet handed out.
  Str as_str() const noexcept { return Str::from_utf8_unchecked(cur_, static_cast<usize>(end_ - cur_)); }
  // At least a quarter of the remaining bytes are characters, at most all of them.
  struct SizeHint {
    usize lower;
    Option<usize> upper;
  };
  SizeHint size_hint() const noexcept {
    usize n = static_cast<usize>(end_ - cur_);
    return SizeHint{(n + 3) / 4, n};
  }

 private:
  friend class vrel::String;
  Drain(String& s, usize start, usize end) noexcept;

  String* string_;
  usize start_;
  usize end_off_;
  const u8* cur_;
  const u8* end_;
};

}  // namespace string

class VREL_API String {
 public:
  using trivially_relocatable = void;
  using value_type = u8;

  // ---- construction -----------------------------------------------------------------------

  // Empty, no allocation.
  constexpr String() noexcept = default;
  static String with_capacity(usize cap) { return String(Vec<u8>::with_capacity(cap)); }
  // A copy of `s` with capacity exactly its length.
  static String from(Str s) { return String(Vec<u8>::from_slice(s.as_bytes())); }
  explicit String(Str s) : String(from(s)) {}
  // A copy of any contiguous `char` range (`std::string`, `std::string_view`, ...) when it holds
  // UTF-8, else the error that says where it does not (nothing is allocated then).
  template <str::CharRange R>
  static Result<String, str::Utf8Error> from_chars(const R& r) {
    Result<Str, str::Utf8Error> text = Str::from_chars(r);
    if (text.is_err()) return Err(text.unwrap_err());
    return Ok(from(text.unwrap()));
  }
  // The same copy without the check: the caller guarantees UTF-8.
  template <str::CharRange R>
  static String from_chars_unchecked(const R& r) {
    return from(Str::from_chars_unchecked(r));
  }
  // Takes over boxed text: capacity = length, no copy.
  static String from(BoxStr&& b) noexcept;
  // The bytes become the text without validation: the caller guarantees UTF-8.
  static String from_utf8_unchecked(Vec<u8>&& bytes) noexcept { return String(std::move(bytes)); }
  // The bytes become the text, buffer and all, when they are UTF-8; otherwise the error owns
  // them, untouched.
  static Result<String, FromUtf8Error> from_utf8(Vec<u8>&& bytes) noexcept;
  // The bytes as text, borrowed when they are valid (the empty input included). Otherwise a
  // new string of capacity `bytes.len()` holds the valid parts with one U+FFFD in place of
  // each broken sequence. (`Cow` is "vrel/alloc/borrow/cow.h", which this header includes.)
  static Cow<Str> from_utf8_lossy(Slice<u8> bytes);
  // The UTF-16 units as text, with capacity starting at the unit count; a low surrogate
  // without a high one before it, or a high one without a low one after it, fails.
  static Result<String, FromUtf16Error> from_utf16(Slice<u16> units);
  // The same, with U+FFFD for each surrogate that has no partner; the unit after a lone high
  // surrogate is decoded afresh.
  static String from_utf16_lossy(Slice<u16> units);
  static String from_raw_parts(u8* ptr, usize len, usize cap) noexcept {
    return String(Vec<u8>::from_raw_parts(ptr, len, cap));
  }
  struct RawParts {
    u8* ptr;
    usize len;
    usize cap;
  };
  // Gives up ownership: (pointer, length, capacity).
  RawParts into_raw_parts() noexcept {
    auto r = vec_.into_raw_parts();
    return RawParts{r.ptr, r.len, r.cap};
  }
  // The bytes, moved.
  Vec<u8> into_bytes() && noexcept { return std::move(vec_); }
  // Exact-size boxed text (the capacity is first shrunk to the length).
  BoxStr into_boxed_str() && { return take_boxed(); }

  String(String&& o) noexcept = default;
  String& operator=(String&& o) noexcept = default;
  // A copy with capacity exactly the length.
  String(const String& o) : String(from(o.as_str())) {}
  String& operator=(const String& o) {
    clone_from(o);
    return *this;
  }
  ~String() = default;

  String clone() const { return from(as_str()); }
  // Becomes a copy of `o`, reusing this buffer.
  void clone_from(const String& o) { assign(o.as_str()); }
  // Replaces the text with a copy of `s`, reusing this buffer (growing it only when needed).
  void assign(Str s);

  // ---- access ------------------------------------------------------------------------------

  usize len() const noexcept { return vec_.len(); }
  bool is_empty() const noexcept { return vec_.is_empty(); }
  usize capacity() const noexcept { return vec_.capacity(); }
  Str as_str() const noexcept { return Str::from_utf8_unchecked(vec_.as_ptr(), vec_.len()); }
  operator Str() const noexcept { return as_str(); }
  // The text as a standard view (borrowed) or a standard string (copied).
  std::string_view as_string_view() const noexcept { return std::string_view(data(), len()); }
  operator std::string_view() const noexcept { return as_string_view(); }
  std::string to_std_string() const { return std::string(data(), len()); }
  explicit operator std::string() const { return to_std_string(); }
  Slice<u8> as_bytes() const noexcept { return vec_.as_slice(); }
  const u8* as_ptr() const noexcept { return vec_.as_ptr(); }
  const char* data() const noexcept { return reinterpret_cast<const char*>(vec_.as_ptr()); }
  // The bytes, for in-place edits that keep the text UTF-8.
  Vec<u8>& as_mut_vec() noexcept { return vec_; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + len(); }

  bool is_char_boundary(usize index) const noexcept {
    if (index == 0) return true;
    if (index >= len()) return index == len();
    return string_internal::is_char_start(vec_.as_ptr()[index]);
  }

  // The text in lower (upper) case as a new string: see `str::to_lowercase` in
  // "vrel/alloc/str.h".
  String to_lowercase() const;
  String to_uppercase() const;

  // ---- growth and shrinking ---------------------------------------------------------------

  void reserve(usize additional) { vec_.reserve(additional); }
  void reserve_exact(usize additional) { vec_.reserve_exact(additional); }
  [[nodiscard]] Result<Unit, TryReserveError> try_reserve(usize additional) noexcept {
    return vec_.try_reserve(additional);
  }
  [[nodiscard]] Result<Unit, TryReserveError> try_reserve_exact(usize additional) noexcept {
    return vec_.try_reserve_exact(additional);
  }
  void shrink_to_fit() { vec_.shrink_to_fit(); }
  void shrink_to(usize min_capacity) { vec_.shrink_to(min_capacity); }

  // ---- editing -----------------------------------------------------------------------------

  // Appends the text (amortized growth).
  VREL_INLINE void push_str(Str s) { vec_.extend_from_slice(s.as_bytes()); }
  // Appends one character: ASCII as one byte, others encoded to 2 to 4 bytes.
  VREL_INLINE void push(char32_t c) {
    if (VREL_LIKELY(c < 0x80)) {
      vec_.push(static_cast<u8>(c));
    } else {
      push_non_ascii(c);
    }
  }
  String& operator+=(Str s) {
    push_str(s);
    return *this;
  }
  String& operator+=(char32_t c) {
    push(c);
    return *this;
  }

  // Removes and returns the last character.
  Option<char32_t> pop() noexcept;
  // Removes and returns the character starting at byte `index` (on a boundary, below len).
  char32_t remove(usize index, Location loc = {});
  // Inserts at byte `index`, which must be a character boundary.
  void insert(usize index, char32_t c, Location loc = {});
  void insert_str(usize index, Str s, Location loc = {});
  // Shortens to `new_len` bytes (a character boundary); nothing happens when it is not shorter.
  void truncate(usize new_len, Location loc = {}) {
    if (new_len >= len()) return;
    if (VREL_UNLIKELY(!is_char_boundary(new_len))) string_internal::char_boundary_fail("new_len", loc);
    vec_.truncate(new_len);
  }
  void clear() noexcept { vec_.clear(); }
  // Moves the text from byte `at` (a boundary) into a new string.
  String split_off(usize at, Location loc = {});
  // Keeps the characters for which `keep(c)` holds.
  template <class F>
  void retain(F&& keep) {
    usize read = 0, write = 0, n = len();
    u8* p = vec_.as_mut_ptr();
    while (read < n) {
      string_internal::Decoded d = string_internal::decode(p + read);
      if (keep(d.c)) {
        if (write != read) __builtin_memmove(p + write, p + read, d.len);
        write += d.len;
      }
      read += d.len;
    }
    vec_.set_len(write);
  }
  // Removes the byte range `range` (both ends on boundaries) when the drain ends; the drain
  // hands out its characters.
  template <slice::slice_internal::RangeLike R>
  string::Drain drain(R range, Location loc = {}) {
    Range r = slice::range(range, len(), loc);
    if (VREL_UNLIKELY(!is_char_boundary(r.start))) string_internal::char_boundary_fail("start", loc);
    if (VREL_UNLIKELY(!is_char_boundary(r.end))) string_internal::char_boundary_fail("end", loc);
    return string::Drain(*this, r.start, r.end);
  }

  // The shared step of inserting text: `bytes` (UTF-8) go in at `index`, already known to be
  // a character boundary.
  void insert_bytes(usize index, Slice<u8> bytes);

  friend bool operator==(const String& a, const String& b) noexcept { return a.as_str() == b.as_str(); }
  friend bool operator==(const String& a, Str b) noexcept { return a.as_str() == b; }
  friend std::strong_ordering operator<=>(const String& a, const String& b) noexcept {
    return a.as_str().compare(b.as_str()) <=> 0;
  }
  friend std::strong_ordering operator<=>(const String& a, Str b) noexcept { return a.as_str().compare(b) <=> 0; }

 private:
  friend class string::Drain;
  explicit String(Vec<u8>&& v) noexcept : vec_(std::move(v)) {}
  VREL_NOINLINE void push_non_ascii(char32_t c);
  BoxStr take_boxed();

  Vec<u8> vec_;
};

static_assert(sizeof(String) == 24);

// The text sink over a `String`: every write appends.
//
//   vrel::StringWriter w(s);   vrel::fmt::write<"{}-{}">(w, 1, 2);
class VREL_API StringWriter final : public fmt::Write {
 public:
  explicit StringWriter(String& s) noexcept : s_(&s) {}
  fmt::Result write_str(Str s) override {
    s_->push_str(s);
    return Ok();
  }
  fmt::Result write_char(char32_t c) override {
    s_->push(c);
    return Ok();
  }
  String& string() const noexcept { return *s_; }

 private:
  String* s_;
};

// A `String` is written to directly: `vrel::fmt::write<"{}-{}">(s, 1, 2)` appends "1-2".
template <>
struct fmt::SinkOf<String> {
  using Type = StringWriter;
};

// Display pads the text; Debug quotes and escapes it (both as `Str`).
template <>
struct fmt::Display<String> {
  static fmt::Result fmt(const String& s, fmt::Formatter& f) { return fmt::Display<Str>::fmt(s.as_str(), f); }
};
template <>
struct fmt::Debug<String> {
  static fmt::Result fmt(const String& s, fmt::Formatter& f) { return fmt::Debug<Str>::fmt(s.as_str(), f); }
};
// `Hash`: as its text, which is also the form a `String` key is looked up by.
template <>
struct hash::Hash<String> {
  template <class H>
  VREL_INLINE static void hash(const String& s, H& h) {
    hash::Hash<Str>::hash(s.as_str(), h);
  }
};
template <>
struct hash::Borrow<String> {
  using Type = Str;
  static Str borrow(const String& s) noexcept { return s.as_str(); }
};

// Drain("remaining text").
template <>
struct fmt::Debug<string::Drain> {
  VREL_API static fmt::Result fmt(const string::Drain& d, fmt::Formatter& f);
};

}  // namespace vrel

// `from_utf8_lossy` hands out a `Cow<Str>`; its definition needs `String` complete, so it comes
// last (it includes this header back, which is then already done).
#include "vrel/alloc/borrow/cow.h"
