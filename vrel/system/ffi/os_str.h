// Platform strings: `OsString` (owned) and `OsStr` (borrowed), the text the operating system
// hands out and takes in (file names, environment entries, arguments). Here they are any
// bytes, usually but not necessarily UTF-8.
//
//   vrel::OsString s = vrel::OsString::from(vrel::String::from("café"));   s.push(".txt");
//   vrel::Option<vrel::Str> t = s.as_os_str().to_str();   vrel::format<"{:?}">(s);
//
// An `OsString` owns a growable byte buffer (exactly a `Vec<u8>`); `OsStr` is a view (pointer,
// length) that must not outlive the bytes it views, and any operation that may grow the
// `OsString` it came from invalidates it. No encoding is enforced, so the conversions to text
// say how they treat bytes that are not UTF-8: `to_str` gives nothing, `to_string_lossy` puts
// U+FFFD in place of each broken sequence, `into_string` hands the unchanged value back.
// Display is lossy in the same way; Debug shows the bytes in double quotes with valid text
// escaped as text is and each other byte as \xNN. A `BoxOsStr` owns a heap block of exactly
// its bytes; the empty one owns none. Nothing here panics; allocation failure ends the process.
#pragma once

#include "vrel/alloc/borrow/cow.h"
#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/sys_common/os_str_bytes.h"

#include <compare>
#include <utility>

namespace vrel {

class OsString;
class BoxOsStr;

class VREL_API OsStr {
 public:
  using Inner = sys_common::os_str_bytes::Slice;

  // Empty.
  constexpr OsStr() noexcept = default;
  // The bytes of a string literal (up to the end of the array, less its terminating NUL).
  template <usize N>
  OsStr(const char (&s)[N]) noexcept : inner_(Inner::from_u8_slice(Slice<u8>(reinterpret_cast<const u8*>(s), N - 1))) {}
  OsStr(Str s) noexcept : inner_(Inner::from_str(s)) {}
  OsStr(const String& s) noexcept : OsStr(s.as_str()) {}
  // (From an `OsString` through its conversion.)
  // Any bytes.
  static constexpr OsStr from_bytes(Slice<u8> bytes) noexcept { return OsStr(Inner::from_u8_slice(bytes)); }
  static constexpr OsStr from_inner(Inner inner) noexcept { return OsStr(inner); }

  Slice<u8> as_bytes() const noexcept { return inner_.as_bytes(); }
  const u8* data() const noexcept { return inner_.as_bytes().data(); }
  Inner as_inner() const noexcept { return inner_; }
  usize len() const noexcept { return inner_.len(); }
  bool is_empty() const noexcept { return inner_.is_empty(); }

  Option<Str> to_str() const noexcept { return inner_.to_str(); }
  Cow<Str> to_string_lossy() const { return inner_.to_string_lossy(); }
  OsString to_os_string() const;
  OsString to_owned() const;
  // Makes `target` a copy of these bytes, reusing its buffer.
  void clone_into(OsString& target) const;
  BoxOsStr into_boxed() const;

  bool is_ascii() const noexcept { return inner_.is_ascii(); }
  bool eq_ignore_ascii_case(OsStr other) const noexcept { return inner_.eq_ignore_ascii_case(other.inner_); }
  // New strings with only the ASCII letters changed, byte by byte.
  OsString to_ascii_lowercase() const;
  OsString to_ascii_uppercase() const;

  // Byte-wise equality; ordering compares unsigned bytes, a prefix first.
  bool operator==(const OsStr& o) const noexcept { return as_bytes() == o.as_bytes(); }
  std::strong_ordering operator<=>(const OsStr& o) const noexcept { return compare(o) <=> 0; }
  int compare(const OsStr& o) const noexcept;

 private:
  explicit constexpr OsStr(Inner i) noexcept : inner_(i) {}
  Inner inner_;
};

class VREL_API OsString {
 public:
  using Inner = sys_common::os_str_bytes::Buf;
  using trivially_relocatable = void;

  // Empty, no allocation.
  constexpr OsString() noexcept = default;
  static OsString with_capacity(usize cap) { return OsString(Inner::with_capacity(cap)); }
  // Takes the string's buffer, no copy.
  static OsString from(String&& s) noexcept { return OsString(Inner::from_string(std::move(s))); }
  // A copy of the bytes.
  static OsString from(OsStr s) { return s.to_os_string(); }
  // Takes the bytes, no copy.
  static OsString from_vec(Vec<u8>&& v) noexcept { return OsString(Inner::from_vec(std::move(v))); }
  static OsString from(BoxOsStr&& b) noexcept;
  static OsString from_inner(Inner&& inner) noexcept { return OsString(std::move(inner)); }

  OsString(OsString&&) noexcept = default;
  OsString& operator=(OsString&&) noexcept = default;
  OsString(const OsString& o) : OsString(o.as_os_str().to_os_string()) {}
  OsString& operator=(const OsString& o) {
    if (this != &o) o.as_os_str().clone_into(*this);
    return *this;
  }
  ~OsString() = default;
  OsString clone() const { return as_os_str().to_os_string(); }

  OsStr as_os_str() const noexcept { return OsStr::from_inner(inner_.as_slice()); }
  operator OsStr() const noexcept { return as_os_str(); }
  Slice<u8> as_bytes() const noexcept { return inner_.as_vec().as_slice(); }
  usize len() const noexcept { return inner_.as_vec().len(); }
  bool is_empty() const noexcept { return inner_.as_vec().is_empty(); }
  const Inner& as_inner() const noexcept { return inner_; }
  Inner& as_mut_inner() noexcept { return inner_; }

  // The buffer as a `String` if it is UTF-8; otherwise this value back, unchanged.
  Result<String, OsString> into_string() &&;
  // The bytes, moved.
  Vec<u8> into_vec() && noexcept { return std::move(inner_).into_vec(); }
  // Shrinks the capacity to the length and hands over the block.
  BoxOsStr into_boxed_os_str() &&;
  // Moves, no copy.
  OsString into_os_string() && noexcept { return std::move(*this); }

  // Appends the bytes (a view of this very string is fine).
  void push(OsStr s) { inner_.push_slice(s.as_inner()); }
  usize capacity() const noexcept { return inner_.capacity(); }
  void clear() noexcept { inner_.clear(); }
  void reserve(usize additional) { inner_.reserve(additional); }
  void reserve_exact(usize additional) { inner_.reserve_exact(additional); }
  void shrink_to_fit() { inner_.shrink_to_fit(); }
  void shrink_to(usize min_capacity) { inner_.shrink_to(min_capacity); }
  void make_ascii_lowercase() noexcept { inner_.make_ascii_lowercase(); }
  void make_ascii_uppercase() noexcept { inner_.make_ascii_uppercase(); }

  bool operator==(const OsString& o) const noexcept { return as_os_str() == o.as_os_str(); }
  bool operator==(const OsStr& o) const noexcept { return as_os_str() == o; }
  std::strong_ordering operator<=>(const OsString& o) const noexcept { return as_os_str() <=> o.as_os_str(); }

 private:
  explicit OsString(Inner&& i) noexcept : inner_(std::move(i)) {}
  Inner inner_;
};

static_assert(sizeof(OsString) == sizeof(Vec<u8>) && sizeof(OsStr) == 2 * sizeof(void*));

// Platform string bytes in a block of exactly their length; the empty box owns no memory.
class VREL_API BoxOsStr {
 public:
  using trivially_relocatable = void;

  BoxOsStr() noexcept = default;
  static BoxOsStr from(OsStr s) { return BoxOsStr(s.as_inner().into_box()); }
  static BoxOsStr from_inner(sys_common::os_str_bytes::BoxedSlice&& b) noexcept { return BoxOsStr(std::move(b)); }

  OsStr as_os_str() const noexcept { return OsStr::from_bytes(inner_.as_bytes()); }
  operator OsStr() const noexcept { return as_os_str(); }
  usize len() const noexcept { return inner_.len(); }
  // Back to an `OsString` (capacity = length), no copy.
  OsString into_os_string() && noexcept { return OsString::from(std::move(*this)); }
  BoxOsStr clone() const { return from(as_os_str()); }

  bool operator==(const BoxOsStr& o) const noexcept { return as_os_str() == o.as_os_str(); }

 private:
  friend class OsString;
  explicit BoxOsStr(sys_common::os_str_bytes::BoxedSlice&& b) noexcept : inner_(std::move(b)) {}
  sys_common::os_str_bytes::BoxedSlice inner_;
};

inline OsString OsString::from(BoxOsStr&& b) noexcept { return OsString(Inner::from_box(std::move(b.inner_))); }

namespace ffi {
using vrel::BoxOsStr;
using vrel::OsStr;
using vrel::OsString;
}  // namespace ffi

// Display: lossy (U+FFFD for each broken sequence; padding applies when the bytes are valid
// UTF-8 as a whole). Debug: the byte-string form, "caf\xC3" for the bytes c, a, f, 0xC3.
template <>
struct fmt::Display<OsStr> {
  VREL_API static fmt::Result fmt(const OsStr& s, fmt::Formatter& f);
};
template <>
struct fmt::Debug<OsStr> {
  VREL_API static fmt::Result fmt(const OsStr& s, fmt::Formatter& f);
};
template <>
struct fmt::Display<OsString> {
  static fmt::Result fmt(const OsString& s, fmt::Formatter& f) { return fmt::Display<OsStr>::fmt(s.as_os_str(), f); }
};
template <>
struct fmt::Debug<OsString> {
  static fmt::Result fmt(const OsString& s, fmt::Formatter& f) { return fmt::Debug<OsStr>::fmt(s.as_os_str(), f); }
};
template <>
struct fmt::Display<BoxOsStr> {
  static fmt::Result fmt(const BoxOsStr& s, fmt::Formatter& f) { return fmt::Display<OsStr>::fmt(s.as_os_str(), f); }
};
template <>
struct fmt::Debug<BoxOsStr> {
  static fmt::Result fmt(const BoxOsStr& s, fmt::Formatter& f) { return fmt::Debug<OsStr>::fmt(s.as_os_str(), f); }
};

}  // namespace vrel
