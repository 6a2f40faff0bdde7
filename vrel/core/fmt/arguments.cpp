#include "vrel/core/fmt/arguments.h"

#include "vrel/core/fmt/formatter.h"

namespace vrel::fmt {

namespace fmt_internal {
Result usize_marker(const void*, Formatter&) { VREL_UNREACHABLE(); }
}  // namespace fmt_internal

usize Arguments::capacity_hint() const noexcept {
  usize total = 0;
  for (usize i = 0; i < npieces_; ++i) total += pieces_[i].len();
  if (nargs_ == 0) return total;
  // A request that starts with an argument and has little literal text gives no useful
  // estimate; otherwise leave room for the arguments by doubling.
  if (npieces_ > 0 && pieces_[0].is_empty() && total < 16) return 0;
  usize doubled;
  if (__builtin_mul_overflow(total, usize{2}, &doubled)) return 0;
  return doubled;
}

Result Display<Arguments>::fmt(const Arguments& a, Formatter& f) { return fmt::write(f.sink(), a); }
Result Debug<Arguments>::fmt(const Arguments& a, Formatter& f) { return fmt::write(f.sink(), a); }

}  // namespace vrel::fmt
