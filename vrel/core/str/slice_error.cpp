// The panics of a bad text slice.
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/panicking.h"
#include "vrel/core/str/internal/utf8.h"
#include "vrel/core/str/str.h"

namespace vrel::str {

namespace {
// Texts longer than this are quoted only up to a boundary at or below it, followed by "[...]",
// so that a slice of a huge text does not flood the panic report.
constexpr usize MAX_DISPLAY_LENGTH = 256;
}  // namespace

void slice_error_fail(Str s, usize begin, usize end, const Location& loc) {
  const bool cut = s.len() > MAX_DISPLAY_LENGTH;
  const Str shown = cut ? s.slice_unchecked(0, s.floor_char_boundary(MAX_DISPLAY_LENGTH)) : s;
  const Str ellipsis = cut ? Str("[...]") : Str("");
  auto fail = [&](const fmt::Arguments& a) { panicking::panic_fmt(a, loc); };

  // 1. out of bounds
  if (begin > s.len() || end > s.len()) {
    const usize oob = begin > s.len() ? begin : end;
    fmt::with_args<"byte index {} is out of bounds of `{}`{}">(fail, oob, shown, ellipsis);
    __builtin_unreachable();
  }
  // 2. begin <= end
  if (begin > end) {
    fmt::with_args<"begin <= end ({} <= {}) when slicing `{}`{}">(fail, begin, end, shown, ellipsis);
    __builtin_unreachable();
  }
  // 3. character boundary: find the character that contains the offending index
  if (s.is_char_boundary(begin) && s.is_char_boundary(end)) VREL_UNREACHABLE();  // a valid range
  const usize index = !s.is_char_boundary(begin) ? begin : end;
  usize char_start = index;
  while (!s.is_char_boundary(char_start)) --char_start;
  const u8* p = s.as_ptr() + char_start;
  const char32_t ch = str::decode_utf8_unchecked(p);
  const usize char_end = char_start + str::len_utf8(ch);
  fmt::with_args<"byte index {} is not a char boundary; it is inside {:?} (bytes {}..{}) of `{}`{}">(
      fail, index, ch, char_start, char_end, shown, ellipsis);
  __builtin_unreachable();
}

void slice_end_index_overflow_fail(const Location& loc) {
  panicking::panic("attempted to index str up to maximum usize", loc);
}

}  // namespace vrel::str
