// NUL-terminated strings for the C interface: `CString` (owned) and `CStr` (borrowed), with the
// errors of turning bytes into them.
//
//   vrel::CString name = vrel::CString::new_(vrel::Str("main").as_bytes()).unwrap();
//   pthread_setname_np(pthread_self(), name.as_ptr());   vrel::CStr v = name.as_c_str();
//
// A `CString` owns a heap block of exactly its bytes plus the terminating NUL, which is the
// only NUL in it; it is never empty (the default is the single NUL byte). `as_bytes` and
// `to_bytes` leave the NUL out, the `_with_nul` forms include it. Construction never
// truncates: bytes with an interior NUL are refused with the position of the first NUL and
// handed back inside the error. A moved-from `CString` holds nothing and may only be assigned
// or destroyed. A `CStr` is a view and must not outlive the bytes it views. A `BoxCStr` owns a
// heap block of exactly its bytes and the NUL (the default is the single NUL). Allocation
// failure ends the process.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/error.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/error/error.h"

#include <compare>
#include <utility>

namespace vrel {

namespace io {
class Error;
}

// The bytes offered to `CString::new_` held a NUL at `nul_position`; `into_vec` gives them back.
class VREL_API NulError {
 public:
  NulError(usize nul_position, Vec<u8>&& bytes) noexcept : nul_position_(nul_position), bytes_(std::move(bytes)) {}

  usize nul_position() const noexcept { return nul_position_; }
  Vec<u8> into_vec() && noexcept { return std::move(bytes_); }
  Slice<u8> bytes() const noexcept { return bytes_.as_slice(); }
  static constexpr Str description() noexcept { return "nul byte found in data"; }

  // InvalidInput "data provided contains a nul byte": what a path or name with a NUL becomes
  // where an I/O operation is refused for it.
  io::Error into_io_error() const;

  bool operator==(const NulError& o) const noexcept {
    return nul_position_ == o.nul_position_ && bytes_.as_slice() == o.bytes_.as_slice();
  }

 private:
  usize nul_position_;
  Vec<u8> bytes_;
};

// Why bytes are not a C string: an interior NUL (its index) or no NUL at the end.
struct FromBytesWithNulErrorKind {
  enum class Tag : u8 { InteriorNul, NotNulTerminated };
  Tag tag;
  usize pos;  // for InteriorNul

  static constexpr FromBytesWithNulErrorKind interior_nul(usize p) noexcept { return {Tag::InteriorNul, p}; }
  static constexpr FromBytesWithNulErrorKind not_nul_terminated() noexcept { return {Tag::NotNulTerminated, 0}; }
  constexpr bool operator==(const FromBytesWithNulErrorKind& o) const noexcept {
    return tag == o.tag && (tag != Tag::InteriorNul || pos == o.pos);
  }
};

// `CStr::from_bytes_with_nul` refused the bytes.
struct FromBytesWithNulError {
  FromBytesWithNulErrorKind kind;

  VREL_API Str description() const noexcept;
  constexpr bool operator==(const FromBytesWithNulError&) const noexcept = default;
};

// `CString::from_vec_with_nul` refused the bytes, which it hands back.
class VREL_API FromVecWithNulError {
 public:
  FromVecWithNulError(FromBytesWithNulErrorKind kind, Vec<u8>&& bytes) noexcept
      : error_kind_(kind), bytes_(std::move(bytes)) {}

  FromBytesWithNulErrorKind kind() const noexcept { return error_kind_; }
  Slice<u8> as_bytes() const noexcept { return bytes_.as_slice(); }
  Vec<u8> into_bytes() && noexcept { return std::move(bytes_); }

 private:
  friend struct fmt::Debug<FromVecWithNulError>;
  FromBytesWithNulErrorKind error_kind_;
  Vec<u8> bytes_;
};

class CString;
class BoxCStr;

namespace ffi_internal {
// Not constant: reaching it while checking a literal makes the literal a compile error.
void literal_holds_a_nul_before_its_end();
}  // namespace ffi_internal

// A view of a C string: its bytes and the terminating NUL (length at least 1).
class VREL_API CStr {
 public:
  // The static single NUL.
  constexpr CStr() noexcept : ptr_(&NUL), len_(1) {}

  // The C string at `p` (its length is found with `strlen`). `p` must be NUL-terminated.
  static CStr from_ptr(const char* p) noexcept;
  // `bytes` must hold exactly one NUL, as the last byte.
  static Result<CStr, FromBytesWithNulError> from_bytes_with_nul(Slice<u8> bytes) noexcept;
  // `bytes` is known to end in its only NUL.
  static CStr from_bytes_with_nul_unchecked(Slice<u8> bytes) noexcept {
    return CStr(reinterpret_cast<const char*>(bytes.data()), bytes.len());
  }
  // A string literal, checked while compiling: a literal with a NUL before its end does not
  // compile.
  template <usize N>
  static consteval CStr from_literal(const char (&s)[N]) {
    for (usize i = 0; i + 1 < N; ++i)
      if (s[i] == 0) ffi_internal::literal_holds_a_nul_before_its_end();
    if (s[N - 1] != 0) ffi_internal::literal_holds_a_nul_before_its_end();
    return CStr(s, N);
  }

  constexpr const char* as_ptr() const noexcept { return ptr_; }
  Slice<u8> to_bytes() const noexcept { return Slice<u8>(reinterpret_cast<const u8*>(ptr_), len_ - 1); }
  Slice<u8> to_bytes_with_nul() const noexcept { return Slice<u8>(reinterpret_cast<const u8*>(ptr_), len_); }
  // The bytes before the NUL as text, if they are UTF-8.
  Result<Str, str::Utf8Error> to_str() const noexcept;
  // The text with U+FFFD for each invalid sequence.
  String to_string_lossy() const;
  CString to_owned() const;

  // The view starting at byte `i`; panics with "index out of bounds: the len is " + the length
  // including the NUL + " but the index is " + i when `i` is not below that length.
  CStr from_index(usize i, Location loc = {}) const;

  // The bytes before the NUL, compared as unsigned bytes (a prefix orders first).
  bool operator==(const CStr& o) const noexcept { return to_bytes() == o.to_bytes(); }
  std::strong_ordering operator<=>(const CStr& o) const noexcept { return compare(o) <=> 0; }
  // Negative, zero or positive as this orders before, with or after `o`.
  int compare(const CStr& o) const noexcept;

 private:
  constexpr CStr(const char* p, usize len) noexcept : ptr_(p), len_(len) {}

  static constexpr char NUL = 0;
  const char* ptr_;
  usize len_;  // including the NUL
};

class VREL_API CString {
 public:
  using trivially_relocatable = void;

  // The single NUL byte.
  CString();
  // A copy of `bytes` and a NUL; `NulError` (first NUL index, the bytes) if they hold a NUL.
  static Result<CString, NulError> new_(Slice<u8> bytes);
  static Result<CString, NulError> new_(Vec<u8>&& bytes);
  static Result<CString, NulError> new_(Str s) { return new_(s.as_bytes()); }
  // `bytes` is known to hold no NUL: appends one, no search.
  static CString from_vec_unchecked(Vec<u8>&& bytes);
  // `bytes` must end in its only NUL; otherwise the bytes come back in the error.
  static Result<CString, FromVecWithNulError> from_vec_with_nul(Vec<u8>&& bytes);
  // `bytes` is known to end in its only NUL.
  static CString from_vec_with_nul_unchecked(Vec<u8>&& bytes);
  // Takes back a string given away by `into_raw` (its length is found with `strlen`).
  static CString from_raw(char* p) noexcept;

  CString(CString&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)), len_(std::exchange(o.len_, 0)) {}
  CString& operator=(CString&& o) noexcept {
    if (this != &o) {
      release();
      ptr_ = std::exchange(o.ptr_, nullptr);
      len_ = std::exchange(o.len_, 0);
    }
    return *this;
  }
  CString(const CString& o) : CString(o.as_c_str().to_owned()) {}
  CString& operator=(const CString& o) {
    if (this != &o) *this = o.as_c_str().to_owned();
    return *this;
  }
  ~CString() { release(); }

  CStr as_c_str() const noexcept { return CStr::from_bytes_with_nul_unchecked(as_bytes_with_nul()); }
  const char* as_ptr() const noexcept { return reinterpret_cast<const char*>(ptr_); }
  Slice<u8> as_bytes() const noexcept { return Slice<u8>(ptr_, len_ - 1); }
  Slice<u8> as_bytes_with_nul() const noexcept { return Slice<u8>(ptr_, len_); }

  Vec<u8> into_bytes() &&;
  Vec<u8> into_bytes_with_nul() && noexcept;
  // The same block as a boxed C string, no copy.
  BoxCStr into_boxed_c_str() && noexcept;
  // Gives up ownership of the block; `from_raw` takes it back.
  char* into_raw() && noexcept;
  // The bytes before the NUL as a `String` if they are UTF-8; otherwise the error holds this
  // string again and the UTF-8 error.
  class IntoStringError;
  Result<String, IntoStringError> into_string() &&;

  bool operator==(const CString& o) const noexcept { return as_c_str() == o.as_c_str(); }
  std::strong_ordering operator<=>(const CString& o) const noexcept { return as_c_str() <=> o.as_c_str(); }

 private:
  CString(u8* p, usize len) noexcept : ptr_(p), len_(len) {}
  // Takes over a vector that ends in its NUL, shrinking it to its length.
  static CString from_terminated(Vec<u8>&& bytes);
  void release() noexcept;

  // The block: `len_` bytes, the last one the NUL; null once moved from.
  u8* ptr_;
  usize len_;
};

static_assert(sizeof(CString) == 2 * sizeof(void*));

// A C string in a heap block of exactly its bytes and the NUL.
class VREL_API BoxCStr {
 public:
  using trivially_relocatable = void;

  // The single NUL byte.
  BoxCStr() : BoxCStr(CString().into_boxed_c_str()) {}
  static BoxCStr from(CStr s) { return s.to_owned().into_boxed_c_str(); }
  BoxCStr(BoxCStr&& o) noexcept : inner_(std::move(o.inner_)) {}
  BoxCStr& operator=(BoxCStr&& o) noexcept {
    inner_ = std::move(o.inner_);
    return *this;
  }
  BoxCStr(const BoxCStr& o) : inner_(o.inner_) {}
  BoxCStr& operator=(const BoxCStr& o) {
    inner_ = o.inner_;
    return *this;
  }

  CStr as_c_str() const noexcept { return inner_.as_c_str(); }
  const char* as_ptr() const noexcept { return inner_.as_ptr(); }
  // Back to a `CString`, no copy.
  CString into_c_string() && noexcept { return std::move(inner_); }

  bool operator==(const BoxCStr& o) const noexcept { return as_c_str() == o.as_c_str(); }

 private:
  friend class CString;
  explicit BoxCStr(CString&& c) noexcept : inner_(std::move(c)) {}
  // (The owner's block already has exactly the shape of the box: bytes and NUL, no spare.)
  CString inner_;
};

inline BoxCStr CString::into_boxed_c_str() && noexcept { return BoxCStr(std::move(*this)); }

class VREL_API CString::IntoStringError {
 public:
  IntoStringError(CString&& inner, str::Utf8Error error) noexcept : inner_(std::move(inner)), error_(error) {}

  CString into_cstring() && noexcept { return std::move(inner_); }
  const str::Utf8Error& utf8_error() const noexcept { return error_.value; }
  static constexpr Str description() noexcept { return "C string contained non-utf8 bytes"; }
  // The UTF-8 error, seen through the error interface.
  Option<const error::Error&> source() const noexcept { return Option<const error::Error&>(error_); }

 private:
  friend struct fmt::Debug<CString::IntoStringError>;
  CString inner_;
  // (Held as the interface object, so that `source` can hand out a reference to it.)
  error::Wrapped<str::Utf8Error> error_;
};
using IntoStringError = CString::IntoStringError;

// Display texts: "nul byte found in provided data at position: " + position;
// "data provided contains an interior nul byte at byte pos " + position or "data provided is
// not nul terminated"; "data provided contains an interior nul byte at pos " + position or
// "data provided is not nul terminated"; "C string contained non-utf8 bytes". Debug: NulError
// as a tuple (position, bytes); the others as structures of their fields; the strings as
// their bytes in double quotes, each escaped as ASCII.
template <>
struct fmt::Display<NulError> {
  VREL_API static fmt::Result fmt(const NulError& e, fmt::Formatter& f);
};
template <>
struct fmt::Debug<NulError> {
  VREL_API static fmt::Result fmt(const NulError& e, fmt::Formatter& f);
};
template <>
struct fmt::Debug<FromBytesWithNulErrorKind> {
  VREL_API static fmt::Result fmt(const FromBytesWithNulErrorKind& k, fmt::Formatter& f);
};
template <>
struct fmt::Display<FromBytesWithNulError> {
  VREL_API static fmt::Result fmt(const FromBytesWithNulError& e, fmt::Formatter& f);
};
template <>
struct fmt::Debug<FromBytesWithNulError> {
  VREL_API static fmt::Result fmt(const FromBytesWithNulError& e, fmt::Formatter& f);
};
template <>
struct fmt::Display<FromVecWithNulError> {
  VREL_API static fmt::Result fmt(const FromVecWithNulError& e, fmt::Formatter& f);
};
template <>
struct fmt::Debug<FromVecWithNulError> {
  VREL_API static fmt::Result fmt(const FromVecWithNulError& e, fmt::Formatter& f);
};
template <>
struct fmt::Display<CString::IntoStringError> {
  VREL_API static fmt::Result fmt(const CString::IntoStringError& e, fmt::Formatter& f);
};
template <>
struct fmt::Debug<CString::IntoStringError> {
  VREL_API static fmt::Result fmt(const CString::IntoStringError& e, fmt::Formatter& f);
};
template <>
struct fmt::Debug<CStr> {
  VREL_API static fmt::Result fmt(const CStr& s, fmt::Formatter& f);
};
template <>
struct fmt::Debug<CString> {
  static fmt::Result fmt(const CString& s, fmt::Formatter& f) { return fmt::Debug<CStr>::fmt(s.as_c_str(), f); }
};
template <>
struct fmt::Debug<BoxCStr> {
  static fmt::Result fmt(const BoxCStr& s, fmt::Formatter& f) { return fmt::Debug<CStr>::fmt(s.as_c_str(), f); }
};

namespace ffi {
using vrel::BoxCStr;
using vrel::CStr;
using vrel::CString;
using vrel::NulError;
}  // namespace ffi

}  // namespace vrel
