// The byte representation behind platform strings: `Buf` (owned) and `Slice` (borrowed), any
// bytes at all, UTF-8 or not. `OsString` and `OsStr` ("vrel/system/ffi/os_str.h") wrap them;
// programs use those, not these.
//
//   vrel::sys_common::os_str_bytes::Buf b = vrel::sys_common::os_str_bytes::Buf::from_string(vrel::String::from("a"));
//   b.push_slice(vrel::sys_common::os_str_bytes::Slice::from_str("/b"));   b.as_slice().to_str();
//
// A `Buf` is exactly a `Vec<u8>` and owns it; a `Slice` is a (pointer, length) view that must not
// outlive the bytes it views (an empty one may hold a null pointer). `BoxedSlice` owns a heap
// block of exactly its length; the empty box owns no memory. Nothing here checks an encoding,
// and nothing fails except allocation, which ends the process.
#pragma once

#include "vrel/alloc/borrow/cow.h"
#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

#include <compare>
#include <utility>

namespace vrel::sys_common::os_str_bytes {

class Buf;
class BoxedSlice;

class Slice {
 public:
  constexpr Slice() noexcept : ptr_(nullptr), len_(0) {}
  static constexpr Slice from_u8_slice(vrel::Slice<u8> s) noexcept { return Slice(s.data(), s.len()); }
  static Slice from_str(Str s) noexcept { return Slice(s.as_ptr(), s.len()); }

  constexpr vrel::Slice<u8> as_bytes() const noexcept { return vrel::Slice<u8>(ptr_, len_); }
  constexpr usize len() const noexcept { return len_; }
  constexpr bool is_empty() const noexcept { return len_ == 0; }

  // The bytes as text when they are UTF-8.
  VREL_API Option<Str> to_str() const noexcept;
  // The text, borrowed when valid; otherwise a new string with U+FFFD for each broken sequence.
  VREL_API Cow<Str> to_string_lossy() const;
  VREL_API Buf to_owned() const;
  // Makes `buf` a copy of these bytes, reusing its block.
  VREL_API void clone_into(Buf& buf) const;
  VREL_API BoxedSlice into_box() const;

  VREL_API bool is_ascii() const noexcept;
  VREL_API bool eq_ignore_ascii_case(Slice other) const noexcept;
  VREL_API Buf to_ascii_lowercase() const;
  VREL_API Buf to_ascii_uppercase() const;

 private:
  constexpr Slice(const u8* p, usize n) noexcept : ptr_(p), len_(n) {}
  const u8* ptr_;
  usize len_;
};

// The bytes of a heap block of exactly their length (no spare capacity).
class VREL_API BoxedSlice {
 public:
  using trivially_relocatable = void;

  // Empty: no block.
  constexpr BoxedSlice() noexcept : ptr_(nullptr), len_(0) {}
  // Takes over a vector after shrinking its block to its length.
  static BoxedSlice from_vec(Vec<u8>&& v);
  BoxedSlice(BoxedSlice&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)), len_(std::exchange(o.len_, 0)) {}
  BoxedSlice& operator=(BoxedSlice&& o) noexcept {
    if (this != &o) {
      release();
      ptr_ = std::exchange(o.ptr_, nullptr);
      len_ = std::exchange(o.len_, 0);
    }
    return *this;
  }
  BoxedSlice(const BoxedSlice& o) : BoxedSlice(Slice::from_u8_slice(o.as_bytes()).into_box()) {}
  BoxedSlice& operator=(const BoxedSlice& o) {
    if (this != &o) *this = Slice::from_u8_slice(o.as_bytes()).into_box();
    return *this;
  }
  ~BoxedSlice() { release(); }

  vrel::Slice<u8> as_bytes() const noexcept { return vrel::Slice<u8>(ptr_, len_); }
  usize len() const noexcept { return len_; }
  // Back to a vector (capacity = length), no copy.
  Vec<u8> into_vec() && noexcept;

 private:
  void release() noexcept;
  u8* ptr_;  // null when empty
  usize len_;
};

class VREL_API Buf {
 public:
  using trivially_relocatable = void;

  constexpr Buf() noexcept = default;
  static Buf with_capacity(usize cap) { return Buf(Vec<u8>::with_capacity(cap)); }
  // Takes the string's block, no copy.
  static Buf from_string(String&& s) noexcept { return Buf(std::move(s).into_bytes()); }
  static Buf from_vec(Vec<u8>&& v) noexcept { return Buf(std::move(v)); }
  static Buf from_box(BoxedSlice&& b) noexcept { return Buf(std::move(b).into_vec()); }

  // The block as a `String` when it holds UTF-8; otherwise this buffer back, unchanged.
  Result<String, Buf> into_string() && noexcept;
  Vec<u8> into_vec() && noexcept { return std::move(inner_); }
  // Shrinks the block to the length and hands it over.
  BoxedSlice into_box() && { return BoxedSlice::from_vec(std::move(inner_)); }

  Slice as_slice() const noexcept { return Slice::from_u8_slice(inner_.as_slice()); }
  Vec<u8>& as_mut_vec() noexcept { return inner_; }
  const Vec<u8>& as_vec() const noexcept { return inner_; }

  // Appends the bytes (they may be a view of this very buffer).
  void push_slice(Slice s) { inner_.extend_from_slice(s.as_bytes()); }
  usize capacity() const noexcept { return inner_.capacity(); }
  void clear() noexcept { inner_.clear(); }
  void reserve(usize additional) { inner_.reserve(additional); }
  void reserve_exact(usize additional) { inner_.reserve_exact(additional); }
  void shrink_to_fit() { inner_.shrink_to_fit(); }
  void shrink_to(usize min_capacity) { inner_.shrink_to(min_capacity); }

  void make_ascii_lowercase() noexcept;
  void make_ascii_uppercase() noexcept;

 private:
  explicit Buf(Vec<u8>&& v) noexcept : inner_(std::move(v)) {}
  Vec<u8> inner_;
};

}  // namespace vrel::sys_common::os_str_bytes
