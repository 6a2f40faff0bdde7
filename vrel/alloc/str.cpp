#include "vrel/alloc/str.h"

#include "vrel/core/char/case.h"
#include "vrel/core/str/internal/utf8.h"
#include "vrel/core/unicode/unicode_data.h"

#include <cstring>

namespace vrel::str {

namespace {

constexpr u64 ONES = 0x0101010101010101ull;
constexpr u64 HIGH_BITS = 0x8080808080808080ull;

// The letters of one case are the 26 bytes FIRST..FIRST+25 ('A' or 'a'); the other case is
// bit 5 flipped.
template <u8 FIRST>
constexpr u8 flip_letter(u8 b) noexcept {
  return static_cast<u8>(b ^ (static_cast<u8>(b - FIRST) < 26 ? 0x20 : 0));
}

// The same for eight bytes at once. With the high bit of every byte cleared, adding
// 0x80 - FIRST sets a byte's high bit exactly when it is at least FIRST, and adding
// 0x80 - FIRST - 26 exactly when it is past the last letter; no sum carries into the next
// byte. Bytes that had their high bit set (not ASCII) are left alone.
template <u8 FIRST>
constexpr u64 flip_letters(u64 w) noexcept {
  const u64 low7 = w & ~HIGH_BITS;
  const u64 from_first = low7 + ONES * (0x80 - FIRST);
  const u64 past_last = low7 + ONES * (0x80 - FIRST - 26);
  const u64 letters = from_first & ~past_last & ~w & HIGH_BITS;
  return w ^ (letters >> 2);
}

static_assert(flip_letters<'A'>(0x5B5A41407A61E3C9ull) == 0x5B7A61407A61E3C9ull);
static_assert(flip_letters<'a'>(0x7B7A61605A41E3C9ull) == 0x7B5A41605A41E3C9ull);

// Converts the ASCII bytes at the front of `src` (at most `n`) into `dst`; returns how many.
// Sixteen bytes are tested per step, as two words.
template <u8 FIRST>
VREL_INLINE usize convert_ascii_run(const u8* src, u8* dst, usize n) noexcept {
  usize i = 0;
  for (; i + 16 <= n; i += 16) {
    u64 a, b;
    std::memcpy(&a, src + i, 8);
    std::memcpy(&b, src + i + 8, 8);
    if ((a | b) & HIGH_BITS) break;
    a = flip_letters<FIRST>(a);
    b = flip_letters<FIRST>(b);
    std::memcpy(dst + i, &a, 8);
    std::memcpy(dst + i + 8, &b, 8);
  }
  while (i < n && src[i] < 0x80) {
    dst[i] = flip_letter<FIRST>(src[i]);
    ++i;
  }
  return i;
}

// Appends the mapping of the character at `*p` (which `p` is moved past) to `v`.
template <bool LOWER>
void convert_char(Str s, const u8*& p, Vec<u8>& v) {
  const u8* const at = p;
  const char32_t c = str_internal::decode_forward(p);
  if (c < 0x80) {
    v.push(flip_letter<LOWER ? 'A' : 'a'>(static_cast<u8>(c)));
    return;
  }
  if (LOWER && c == U'\u03A3') {
    const bool is_final = char_::case_internal::is_final_sigma(s, static_cast<usize>(at - s.as_ptr()));
    v.extend_from_slice(Slice<u8>(reinterpret_cast<const u8*>(is_final ? "\u03C2" : "\u03C3"), 2));
    return;
  }
  const unicode::CaseMapping m =
      LOWER ? unicode::unicode_data::conversions::to_lower(c) : unicode::unicode_data::conversions::to_upper(c);
  if (m.chars[1] == U'\0' && m.chars[0] == c) {
    // Unchanged: the bytes as they stand.
    v.extend_from_slice(Slice<u8>(at, static_cast<usize>(p - at)));
    return;
  }
  u8 buf[12];
  usize n = str_internal::encode_utf8_raw(m.chars[0], buf);
  if (m.chars[1] != U'\0') {
    n += str_internal::encode_utf8_raw(m.chars[1], buf + n);
    if (m.chars[2] != U'\0') n += str_internal::encode_utf8_raw(m.chars[2], buf + n);
  }
  v.extend_from_slice(Slice<u8>(buf, n));
}

// One allocation of the input length; ASCII runs are converted straight into the spare room,
// other characters (and ASCII once the room is used up, after mappings that lengthened the
// text) are appended, which grows the buffer only when it is full.
template <bool LOWER>
String convert_case(Str s) {
  String out = String::with_capacity(s.len());
  Vec<u8>& v = out.as_mut_vec();
  const u8* p = s.as_ptr();
  const u8* const end = p + s.len();
  while (p != end) {
    const usize room = v.capacity() - v.len();
    const usize left = static_cast<usize>(end - p);
    const usize done = convert_ascii_run<LOWER ? 'A' : 'a'>(p, v.as_mut_ptr() + v.len(), left < room ? left : room);
    v.set_len(v.len() + done);
    p += done;
    if (p == end) break;
    convert_char<LOWER>(s, p, v);
  }
  return out;
}

// Every byte, ASCII or not, goes through the word form, which leaves non-ASCII bytes alone.
template <u8 FIRST>
String convert_ascii(Str s) {
  const usize n = s.len();
  String out = String::with_capacity(n);
  Vec<u8>& v = out.as_mut_vec();
  const u8* src = s.as_ptr();
  u8* dst = v.as_mut_ptr();
  usize i = 0;
  for (; i + 8 <= n; i += 8) {
    u64 w;
    std::memcpy(&w, src + i, 8);
    w = flip_letters<FIRST>(w);
    std::memcpy(dst + i, &w, 8);
  }
  for (; i < n; ++i) dst[i] = flip_letter<FIRST>(src[i]);
  v.set_len(n);
  return out;
}

}  // namespace

String to_lowercase(Str s) { return convert_case<true>(s); }
String to_uppercase(Str s) { return convert_case<false>(s); }
String to_ascii_lowercase(Str s) { return convert_ascii<'A'>(s); }
String to_ascii_uppercase(Str s) { return convert_ascii<'a'>(s); }

}  // namespace vrel::str
