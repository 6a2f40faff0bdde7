#include "vrel/alloc/string.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/str/internal/utf8.h"

namespace vrel {

namespace string_internal {
void char_boundary_fail(Str what, const Location& loc) {
  fmt::front_internal::panic_at<"assertion failed: self.is_char_boundary({})">(loc, what);
}
}  // namespace string_internal

String String::from(BoxStr&& b) noexcept {
  BoxStr::Raw r = b.into_raw();
  return from_raw_parts(r.ptr, r.len, r.len);
}

BoxStr String::take_boxed() {
  vec_.shrink_to_fit();
  auto r = vec_.into_raw_parts();
  return BoxStr::from_raw_parts(r.ptr, r.len);
}

void String::assign(Str s) {
  const auto base = reinterpret_cast<uintptr_t>(vec_.as_ptr());
  const auto src = reinterpret_cast<uintptr_t>(s.data());
  if (src >= base && src < base + len()) {
    // Part of this very text: slide it to the front.
    __builtin_memmove(vec_.as_mut_ptr(), s.data(), s.len());
    vec_.set_len(s.len());
    return;
  }
  // The same steps as cloning an array into an existing one: keep the buffer, overwrite,
  // append what does not fit.
  vec_.truncate(0);
  vec_.extend_from_slice(s.as_bytes());
}

void String::push_non_ascii(char32_t c) {
  u8 buf[4];
  usize n = str_internal::encode_utf8_raw(str_internal::scalar_or_replacement(c), buf);
  vec_.extend_from_slice(Slice<u8>(buf, n));
}

Option<char32_t> String::pop() noexcept {
  if (is_empty()) return None;
  string_internal::Decoded d = string_internal::decode_back(vec_.as_ptr() + len());
  vec_.set_len(len() - d.len);
  return d.c;
}

char32_t String::remove(usize index, Location loc) {
  if (VREL_UNLIKELY(index >= len())) panicking::panic("cannot remove a char from the end of a string", loc);
  if (VREL_UNLIKELY(!is_char_boundary(index))) string_internal::char_boundary_fail("idx", loc);
  u8* p = vec_.as_mut_ptr();
  string_internal::Decoded d = string_internal::decode(p + index);
  __builtin_memmove(p + index, p + index + d.len, len() - index - d.len);
  vec_.set_len(len() - d.len);
  return d.c;
}

void String::insert(usize index, char32_t c, Location loc) {
  if (VREL_UNLIKELY(!is_char_boundary(index))) string_internal::char_boundary_fail("idx", loc);
  u8 buf[4];
  usize n = str_internal::encode_utf8_raw(str_internal::scalar_or_replacement(c), buf);
  insert_bytes(index, Slice<u8>(buf, n));
}

void String::insert_str(usize index, Str s, Location loc) {
  if (VREL_UNLIKELY(!is_char_boundary(index))) string_internal::char_boundary_fail("idx", loc);
  insert_bytes(index, s.as_bytes());
}

void String::insert_bytes(usize index, Slice<u8> bytes) {
  const usize n = bytes.len();
  if (n == 0) return;
  const auto base = reinterpret_cast<uintptr_t>(vec_.as_ptr());
  const auto src = reinterpret_cast<uintptr_t>(bytes.data());
  if (src >= base && src < base + len()) {
    // Text taken from this string would move under the copy: insert a copy of it.
    String copy = from(Str::from_utf8_unchecked(bytes));
    insert_bytes(index, copy.as_bytes());
    return;
  }
  const usize old = len();
  vec_.reserve(n);
  u8* p = vec_.as_mut_ptr();
  __builtin_memmove(p + index + n, p + index, old - index);
  __builtin_memcpy(p + index, bytes.data(), n);
  vec_.set_len(old + n);
}

String String::split_off(usize at, Location loc) {
  if (VREL_UNLIKELY(!is_char_boundary(at))) string_internal::char_boundary_fail("at", loc);
  return String(vec_.split_off(at, loc));
}

namespace string {

Drain::Drain(String& s, usize start, usize end) noexcept
    : string_(&s), start_(start), end_off_(end), cur_(s.as_ptr() + start), end_(s.as_ptr() + end) {}

Drain::~Drain() {
  Vec<u8>& v = string_->vec_;
  const usize len = v.len();
  if (start_ <= end_off_ && end_off_ <= len) {
    if (end_off_ != len) __builtin_memmove(v.as_mut_ptr() + start_, v.as_ptr() + end_off_, len - end_off_);
    v.set_len(start_ + (len - end_off_));
  }
}

}  // namespace string

fmt::Result fmt::Debug<string::Drain>::fmt(const string::Drain& d, fmt::Formatter& f) {
  const Str rest = d.as_str();
  return f.debug_tuple("Drain").field(rest).finish();
}

}  // namespace vrel
