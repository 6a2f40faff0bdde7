#include "vrel/alloc/string.h"

#include "vrel/alloc/borrow/cow.h"
#include "vrel/alloc/str.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/str/utf8.h"
#include "vrel/core/str/validations.h"

#include <cstring>

namespace vrel {

namespace string_internal {
void char_boundary_fail(Str what, const Location& loc) {
  fmt::fmt_internal::panic_at<"assertion failed: self.is_char_boundary({})">(loc, what);
}
}  // namespace string_internal

Result<String, FromUtf8Error> String::from_utf8(Vec<u8>&& bytes) noexcept {
  Result<Unit, str::Utf8Error> r = str::run_utf8_validation(bytes.as_ptr(), bytes.len());
  if (VREL_UNLIKELY(r.is_err())) return Err(FromUtf8Error(std::move(bytes), r.unwrap_err_unchecked()));
  return Ok(String(std::move(bytes)));
}

namespace {

constexpr Str REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";  // U+FFFD

// The valid parts of `rest` with U+FFFD for each broken sequence; `e` is what the validator
// said of `rest`. Each later step runs the validator from where the last broken part ended: it
// stops exactly where the lossy chunking ends a valid part, and its count is the length of the
// broken part (all the remaining bytes when the input ends inside a sequence), so this is the
// chunk-by-chunk decoding with the validator's fast ASCII and multi-byte runs.
VREL_NOINLINE String decode_lossy(const u8* rest, usize n, str::Utf8Error e) {
  String out = String::with_capacity(n);
  for (;;) {
    const usize valid = e.valid_up_to();
    const usize broken = e.error_len().is_some() ? *e.error_len() : n - valid;
    out.push_str(Str::from_utf8_unchecked(rest, valid));
    out.push_str(REPLACEMENT_CHARACTER);
    rest += valid + broken;
    n -= valid + broken;
    if (n == 0) return out;
    Result<Unit, str::Utf8Error> r = str::run_utf8_validation(rest, n);
    if (r.is_ok()) {
      out.push_str(Str::from_utf8_unchecked(rest, n));
      return out;
    }
    e = r.unwrap_err_unchecked();
  }
}

}  // namespace

Cow<Str> String::from_utf8_lossy(Slice<u8> bytes) {
  Result<Unit, str::Utf8Error> r = str::run_utf8_validation(bytes.data(), bytes.len());
  if (VREL_LIKELY(r.is_ok())) return Cow<Str>(bytes.is_empty() ? Str() : Str::from_utf8_unchecked(bytes));
  return Cow<Str>(decode_lossy(bytes.data(), bytes.len(), r.unwrap_err_unchecked()));
}

namespace {

typedef u16 Units8 __attribute__((vector_size(16)));
typedef u8 Bytes8 __attribute__((vector_size(8)));

constexpr bool is_high_surrogate(u16 u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }

// Decodes the character at `p` (moving past it): a unit outside the surrogates, or a high
// surrogate and the low one after it. A surrogate without its partner is false, or U+FFFD
// with `LOSSY`; either way `p` moves past that one unit only.
template <bool LOSSY>
VREL_INLINE bool decode_one(const u16*& p, const u16* end, char32_t& c) noexcept {
  const u32 u = *p++;
  if (VREL_LIKELY(u - 0xD800 >= 0x800)) {
    c = static_cast<char32_t>(u);
    return true;
  }
  if (u < 0xDC00 && p != end && static_cast<u32>(*p) - 0xDC00 < 0x400) {
    c = static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (static_cast<u32>(*p++) - 0xDC00));
    return true;
  }
  c = U'\uFFFD';
  return LOSSY;
}

// Decodes `units` into `out` (allocated by the caller at the unit count). A surrogate without
// its partner fails, or with `LOSSY` becomes U+FFFD and decoding goes on with the next unit.
//
// No unit gives more than three bytes (a pair gives four for two units), so a window of
// room / 3 units can be written straight into the spare room with no further test; ASCII
// inside it goes eight units a step. The window never ends between the two units of a pair.
// When the room is too small for a window, one character is appended as `push` appends it,
// which grows the buffer only when it is full, by the ordinary append growth. The length is
// kept in locals: after each store through the byte pointer the compiler would otherwise
// reload it from the string.
template <bool LOSSY>
bool decode_utf16_into(String& out, Slice<u16> units) {
  constexpr u64 NON_ASCII = 0xFF80FF80FF80FF80ull;
  Vec<u8>& v = out.as_mut_vec();
  const u16* p = units.data();
  const u16* const end = p + units.len();
  while (p != end) {
    const usize left = static_cast<usize>(end - p);
    const usize fit = (v.capacity() - v.len()) / 3;
    const u16* stop = p + (left < fit ? left : fit);
    if (stop != end && stop != p && is_high_surrogate(stop[-1])) --stop;

    if (VREL_UNLIKELY(stop == p)) {
      char32_t c;
      if (!decode_one<LOSSY>(p, end, c)) return false;
      out.push(c);
      continue;
    }

    u8* const base = v.as_mut_ptr();
    u8* d = base + v.len();
    while (p != stop) {
      u32 u = *p;
      if (u < 0x80) {
        while (stop - p >= 8) {
          u64 w[2];
          std::memcpy(w, p, 16);
          if ((w[0] | w[1]) & NON_ASCII) break;
          Units8 eight;
          std::memcpy(&eight, w, 16);
          const Bytes8 bytes = __builtin_convertvector(eight, Bytes8);
          std::memcpy(d, &bytes, 8);
          d += 8;
          p += 8;
        }
        if (p == stop) break;
        u = *p;
        if (u < 0x80) {
          *d++ = static_cast<u8>(u);
          ++p;
          continue;
        }
      }
      if (u < 0x800) {
        d[0] = static_cast<u8>(0xC0 | (u >> 6));
        d[1] = static_cast<u8>(0x80 | (u & 0x3F));
        d += 2;
        ++p;
      } else if (u - 0xD800 >= 0x800) {
        d[0] = static_cast<u8>(0xE0 | (u >> 12));
        d[1] = static_cast<u8>(0x80 | ((u >> 6) & 0x3F));
        d[2] = static_cast<u8>(0x80 | (u & 0x3F));
        d += 3;
        ++p;
      } else {
        char32_t c;
        if (!decode_one<LOSSY>(p, end, c)) return false;
        d += str::encode_utf8_raw(c, d);
      }
    }
    v.set_len(static_cast<usize>(d - base));
  }
  return true;
}

}  // namespace

Result<String, FromUtf16Error> String::from_utf16(Slice<u16> units) {
  String out = with_capacity(units.len());
  if (VREL_UNLIKELY(!decode_utf16_into<false>(out, units))) return Err(FromUtf16Error());
  return Ok(std::move(out));
}

String String::from_utf16_lossy(Slice<u16> units) {
  String out = with_capacity(units.len());
  decode_utf16_into<true>(out, units);
  return out;
}

String String::to_lowercase() const { return str::to_lowercase(as_str()); }
String String::to_uppercase() const { return str::to_uppercase(as_str()); }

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
  usize n = str::encode_utf8_raw(c, buf);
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
  usize n = str::encode_utf8_raw(c, buf);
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
