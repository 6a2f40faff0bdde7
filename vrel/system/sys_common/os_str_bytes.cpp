/*
 * Converts between borrowed bytes, a growable buffer and an exactly sized heap block. Text
 * conversions check UTF-8 first, while ASCII case changes work byte by byte on the buffer or on a
 * fresh copy. A block passes between vector and box by handing over its pointer, so the box's
 * length must equal the allocated size.
 */
#include "vrel/system/sys_common/os_str_bytes.h"

#include "vrel/alloc/alloc.h"
#include "vrel/core/alloc/layout.h"
#include "vrel/core/str/validations.h"

namespace vrel::sys_common::os_str_bytes {

namespace {
// 'A' is 65 and becomes 97, 'a'. Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 sequences
// stay intact.
constexpr u8 ascii_lower(u8 b) noexcept { return b >= 'A' && b <= 'Z' ? static_cast<u8>(b + 32) : b; }
constexpr u8 ascii_upper(u8 b) noexcept { return b >= 'a' && b <= 'z' ? static_cast<u8>(b - 32) : b; }
}  // namespace

Option<Str> Slice::to_str() const noexcept {
  Result<Str, str::Utf8Error> r = str::from_utf8(as_bytes());
  if (r.is_err()) return None;
  return r.unwrap_unchecked();
}

Cow<Str> Slice::to_string_lossy() const { return String::from_utf8_lossy(as_bytes()); }

Buf Slice::to_owned() const { return Buf::from_vec(Vec<u8>::from_slice(as_bytes())); }

void Slice::clone_into(Buf& buf) const {
  Vec<u8>& v = buf.as_mut_vec();
  // (These bytes may be a view of `buf` itself: appending after the clear reads them in place.)
  const bool own = len_ != 0 && ptr_ >= v.as_ptr() && ptr_ < v.as_ptr() + v.len();
  if (own) {
    // With `buf` holding "abcd" and this view its "cd", the copy saves "cd" before the buffer is
    // overwritten.
    Vec<u8> copy = Vec<u8>::from_slice(as_bytes());
    v.clear();
    v.extend_from_slice(copy.as_slice());
    return;
  }
  v.clear();
  v.extend_from_slice(as_bytes());
}

BoxedSlice Slice::into_box() const { return BoxedSlice::from_vec(Vec<u8>::from_slice(as_bytes())); }

bool Slice::is_ascii() const noexcept {
  for (usize i = 0; i < len_; ++i)
    if (ptr_[i] >= 0x80) return false;
  return true;
}

bool Slice::eq_ignore_ascii_case(Slice other) const noexcept {
  if (len_ != other.len_) return false;
  for (usize i = 0; i < len_; ++i)
    if (ascii_lower(ptr_[i]) != ascii_lower(other.ptr_[i])) return false;
  return true;
}

Buf Slice::to_ascii_lowercase() const {
  Buf b = to_owned();
  b.make_ascii_lowercase();
  return b;
}

Buf Slice::to_ascii_uppercase() const {
  Buf b = to_owned();
  b.make_ascii_uppercase();
  return b;
}

BoxedSlice BoxedSlice::from_vec(Vec<u8>&& v) {
  BoxedSlice b;
  if (v.is_empty()) return b;  // (the vector's block, if any, is released with it)
  // `release` and `into_vec` use the length as the block's size, so no spare capacity may remain.
  v.shrink_to_fit();
  Vec<u8>::RawParts raw = v.into_raw_parts();
  b.ptr_ = raw.ptr;
  b.len_ = raw.len;
  return b;
}

Vec<u8> BoxedSlice::into_vec() && noexcept {
  if (ptr_ == nullptr) return Vec<u8>();
  // Both fields are emptied so that the box's destructor does not free the block the vector now
  // owns.
  const usize n = std::exchange(len_, 0);
  return Vec<u8>::from_raw_parts(std::exchange(ptr_, nullptr), n, n);
}

void BoxedSlice::release() noexcept {
  if (ptr_ != nullptr) alloc::dealloc(ptr_, alloc::Layout::from_size_align_unchecked(len_, 1));
}

Result<String, Buf> Buf::into_string() && noexcept {
  // The check only borrows the bytes, so on failure the buffer is still whole and can be handed
  // back.
  if (str::from_utf8(inner_.as_slice()).is_err()) return Err(std::move(*this));
  return Ok(String::from_utf8_unchecked(std::move(inner_)));
}

void Buf::make_ascii_lowercase() noexcept {
  for (u8& b : inner_) b = ascii_lower(b);
}

void Buf::make_ascii_uppercase() noexcept {
  for (u8& b : inner_) b = ascii_upper(b);
}

}  // namespace vrel::sys_common::os_str_bytes
