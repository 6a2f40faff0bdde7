#include "vrel/core/str/internal/utf8.h"

#include <cstring>

namespace vrel::str_internal {

usize char_count(Str s) noexcept {
  const u8* p = s.as_ptr();
  usize n = s.len();
  usize i = 0;
  usize cont = 0;
  // Eight bytes at a time: a continuation byte is 10xxxxxx, i.e. bit 7 set and bit 6 clear.
  for (; i + 8 <= n; i += 8) {
    u64 w;
    std::memcpy(&w, p + i, 8);
    u64 c = w & ~(w << 1) & 0x8080808080808080ULL;
    cont += static_cast<usize>(__builtin_popcountll(c));
  }
  for (; i < n; ++i) cont += str::is_continuation(p[i]);
  return n - cont;
}

usize char_offset(Str s, usize n) noexcept {
  const u8* p = s.as_ptr();
  usize len = s.len();
  usize seen = 0;
  for (usize i = 0; i < len; ++i) {
    if (!str::is_continuation(p[i])) {
      if (seen == n) return i;
      ++seen;
    }
  }
  return len;
}

}  // namespace vrel::str_internal
