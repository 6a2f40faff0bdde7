#include "vrel/alloc/str.h"

#include "vrel/core/char/case.h"
#include "vrel/core/str/utf8.h"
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

// The mappings met so far in one conversion, as their UTF-8 bytes. Text repeats its
// characters, so most lookups end here instead of in the binary search of the mapping tables.
// Direct-mapped, 64 entries, by a multiplicative hash of the character; key 0 (never looked
// up: NUL is ASCII) marks an empty entry. The entries are cleared only when the text turns out
// to hold something other than ASCII.
class MappingCache {
 public:
  struct Entry {
    u32 key;
    u32 len;
    u8 bytes[16];  // the mapping's 1 to 3 characters (at most 12 bytes), then don't-care
  };

  void prepare() noexcept {
    if (ready_) return;
    for (Entry& e : entries_) e.key = 0;
    ready_ = true;
  }
  Entry& slot(char32_t c) noexcept { return entries_[(static_cast<u32>(c) * 0x9E3779B1u) >> 26]; }

 private:
  bool ready_ = false;
  Entry entries_[64];
};

template <bool LOWER>
VREL_INLINE unicode::CaseMapping mapping_of(char32_t c) noexcept {
  return LOWER ? unicode::unicode_data::conversions::to_lower(c) : unicode::unicode_data::conversions::to_upper(c);
}

// Appends `n` bytes from `src`, which has 16 readable bytes: one fixed-size copy when the spare
// room allows, else an ordinary append (the only place the buffer grows).
VREL_INLINE void append_mapped(Vec<u8>& v, const u8* src, usize n) {
  if (VREL_LIKELY(v.capacity() - v.len() >= 16)) {
    std::memcpy(v.as_mut_ptr() + v.len(), src, 16);
    v.set_len(v.len() + n);
  } else {
    v.extend_from_slice(Slice<u8>(src, n));
  }
}

// Converts the characters from `p` up to the next ASCII byte (or the end); returns where it
// stopped.
template <bool LOWER>
const u8* convert_other_run(Str s, const u8* p, const u8* end, Vec<u8>& v, MappingCache& cache) {
  cache.prepare();
  while (p != end && *p >= 0x80) {
    const u8* const at = p;
    const char32_t c = str::decode_utf8_unchecked(p);
    if (LOWER && c == U'\u03A3') {
      // The one mapping that depends on the text around it.
      const bool is_final = char_::char_internal::is_final_sigma(s, static_cast<usize>(at - s.as_ptr()));
      v.extend_from_slice(Slice<u8>(reinterpret_cast<const u8*>(is_final ? "\u03C2" : "\u03C3"), 2));
      continue;
    }
    MappingCache::Entry& e = cache.slot(c);
    if (e.key != static_cast<u32>(c)) {
      const unicode::CaseMapping m = mapping_of<LOWER>(c);
      usize n = str::encode_utf8_raw(m.chars[0], e.bytes);
      if (m.chars[1] != U'\0') {
        n += str::encode_utf8_raw(m.chars[1], e.bytes + n);
        if (m.chars[2] != U'\0') n += str::encode_utf8_raw(m.chars[2], e.bytes + n);
      }
      e.key = static_cast<u32>(c);
      e.len = static_cast<u32>(n);
    }
    append_mapped(v, e.bytes, e.len);
  }
  return p;
}

// One allocation of the input length; ASCII runs are converted straight into the spare room,
// other characters are appended through the cache, and ASCII that finds no room left (after
// mappings that lengthened the text) is appended a byte at a time; only appends grow the
// buffer, and only when it is full.
template <bool LOWER>
String convert_case(Str s) {
  constexpr u8 FIRST = LOWER ? 'A' : 'a';
  String out = String::with_capacity(s.len());
  Vec<u8>& v = out.as_mut_vec();
  MappingCache cache;
  const u8* p = s.as_ptr();
  const u8* const end = p + s.len();
  while (p != end) {
    const usize room = v.capacity() - v.len();
    const usize left = static_cast<usize>(end - p);
    const usize done = convert_ascii_run<FIRST>(p, v.as_mut_ptr() + v.len(), left < room ? left : room);
    v.set_len(v.len() + done);
    p += done;
    if (p == end) break;
    if (*p < 0x80) {
      v.push(flip_letter<FIRST>(*p++));
    } else {
      p = convert_other_run<LOWER>(s, p, end, v, cache);
    }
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
