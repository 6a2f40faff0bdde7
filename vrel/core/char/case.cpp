/*
 * Decides from the surrounding text whether a capital sigma is word-final, and prints the case
 * iterators. The sigma test scans outwards from the letter, backwards first, and gives up early if
 * no cased letter precedes it. The printers share one pattern: they walk `remaining()` for `len()`
 * characters, which leaves the iterator's position alone.
 */
#include "vrel/core/char/case.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/str/utf8.h"

namespace vrel {

namespace char_::char_internal {

bool is_final_sigma(Str s, usize i) noexcept {
  namespace ud = unicode::unicode_data;
  const u8* begin = s.as_ptr();
  const u8* end = begin + s.len();
  const u8* sigma = begin + (i < s.len() ? i : s.len());

  bool preceded = false;
  // The decoder moves `p` itself, so the loop has no step of its own.
  for (const u8* p = sigma; p > begin;) {
    char32_t c = str::decode_utf8_back(begin, p);
    if (ud::case_ignorable::lookup(c)) continue;
    preceded = ud::cased::lookup(c);
    break;
  }
  if (!preceded) return false;

  // Steps over the sigma's two bytes, stopping at the end if fewer remain. For "ΑΣ" with `i` = 2,
  // `after` equals `end` and the answer is true; in "ΑΣΑ" the last letter is cased, giving false.
  const u8* after = static_cast<usize>(end - sigma) < 2 ? end : sigma + 2;
  for (const u8* p = after; p < end;) {
    char32_t c = str::decode_utf8(p, end);
    if (ud::case_ignorable::lookup(c)) continue;
    return !ud::cased::lookup(c);
  }
  return true;
}

}  // namespace char_::char_internal

namespace {

fmt::Result write_remaining(const char_::CaseMappingIter& it, fmt::Formatter& f) {
  const char32_t* c = it.remaining();
  for (usize i = 0; i < it.len(); ++i) VREL_TRY(f.write_char(c[i]));
  return Ok();
}

}  // namespace

fmt::Result fmt::Debug<char_::CaseMappingIter>::fmt(const char_::CaseMappingIter& it, Formatter& f) {
  // Indexed by the count left, so the order must stay 0 to 3.
  static constexpr Str NAMES[] = {"Zero", "One", "Two", "Three"};
  if (it.len() == 0) return f.write_str(NAMES[0]);
  DebugTuple t = f.debug_tuple(NAMES[it.len()]);
  const char32_t* c = it.remaining();
  for (usize i = 0; i < it.len(); ++i) t.field(c[i]);
  return t.finish();
}

fmt::Result fmt::Display<char_::ToLowercase>::fmt(const char_::ToLowercase& it, Formatter& f) {
  return write_remaining(it.inner(), f);
}
fmt::Result fmt::Debug<char_::ToLowercase>::fmt(const char_::ToLowercase& it, Formatter& f) {
  return f.debug_tuple("ToLowercase").field(it.inner()).finish();
}
fmt::Result fmt::Display<char_::ToUppercase>::fmt(const char_::ToUppercase& it, Formatter& f) {
  return write_remaining(it.inner(), f);
}
fmt::Result fmt::Debug<char_::ToUppercase>::fmt(const char_::ToUppercase& it, Formatter& f) {
  return f.debug_tuple("ToUppercase").field(it.inner()).finish();
}

}  // namespace vrel
