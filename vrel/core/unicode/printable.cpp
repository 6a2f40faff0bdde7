#include "vrel/core/unicode/printable.h"

#include "vrel/core/unicode/internal/printable_tables.h"

namespace vrel::unicode::printable {

static_assert(sizeof(SINGLETONS0U) / sizeof(Singleton) == 41 && sizeof(SINGLETONS0L) == 290 && sizeof(NORMAL0) == 309);
static_assert(sizeof(SINGLETONS1U) / sizeof(Singleton) == 38 && sizeof(SINGLETONS1L) == 175 && sizeof(NORMAL1) == 419);

namespace {

// The walk, over any table (`Checked`: the caller's, read through bounds-checked indexing) or
// over the library's own (read directly: their shape is fixed by the generator and checked by
// the tests over every code point).
template <bool Checked>
bool walk(u16 x, Slice<Singleton> singleton_uppers, Slice<u8> singleton_lowers, Slice<u8> normal) {
  auto at = [](Slice<u8> s, usize i) -> u8 {
    if constexpr (Checked) return s[i];
    else return s.data()[i];
  };
  u8 xupper = static_cast<u8>(x >> 8);
  u8 xlower = static_cast<u8>(x);
  usize lower_start = 0;
  for (const Singleton& s : singleton_uppers) {
    usize lower_end = lower_start + s.count;
    if (xupper == s.upper) {
      for (usize i = lower_start; i < lower_end; ++i)
        if (at(singleton_lowers, i) == xlower) return false;
    } else if (xupper < s.upper) {
      break;
    }
    lower_start = lower_end;
  }

  i32 rest = x;
  bool printable = true;
  for (usize i = 0; i < normal.len();) {
    u8 v = at(normal, i++);
    i32 len = v;
    if (v & 0x80) len = ((v & 0x7F) << 8) | at(normal, i++);
    rest -= len;
    if (rest < 0) break;
    printable = !printable;
  }
  return printable;
}

}  // namespace

bool check(u16 x, Slice<Singleton> singleton_uppers, Slice<u8> singleton_lowers, Slice<u8> normal) {
  return walk<true>(x, singleton_uppers, singleton_lowers, normal);
}

bool is_printable(char32_t c) noexcept {
  u32 v = static_cast<u32>(c);
  // ASCII: everything from the space to the tilde.
  if (v < 0x7F) return v >= 0x20;
  if (v < 0x10000) return walk<false>(static_cast<u16>(v), SINGLETONS0U, SINGLETONS0L, NORMAL0);
  if (v < 0x20000) return walk<false>(static_cast<u16>(v), SINGLETONS1U, SINGLETONS1L, NORMAL1);
  for (const auto& r : FAR_NON_PRINTABLE)
    if (v >= r[0] && v < r[1]) return false;
  // (Past the last range: not a scalar.)
  return v < 0x110000;
}

}  // namespace vrel::unicode::printable
