/*
 * Turns a failed range test into a panic at the caller's location, with `fail` choosing the
 * message from the code that `resolve` stored.
 */
#include "vrel/core/slice/range.h"

#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

namespace vrel::slice {

void slice_start_index_len_fail(usize index, usize len, const Location& loc) {
  fmt::fmt_internal::panic_at<"range start index {} out of range for slice of length {}">(loc, index, len);
}
void slice_end_index_len_fail(usize index, usize len, const Location& loc) {
  fmt::fmt_internal::panic_at<"range end index {} out of range for slice of length {}">(loc, index, len);
}
void slice_index_order_fail(usize start, usize end, const Location& loc) {
  fmt::fmt_internal::panic_at<"slice index starts at {} but ends at {}">(loc, start, end);
}
// Reached for an excluded start equal to the largest usize, where adding one would wrap to 0.
void slice_start_index_overflow_fail(const Location& loc) {
  panicking::panic("attempted to index slice from after maximum usize", loc);
}
void slice_end_index_overflow_fail(const Location& loc) {
  panicking::panic("attempted to index slice up to maximum usize", loc);
}
void copy_len_mismatch_fail(usize src_len, usize dst_len, const Location& loc) {
  fmt::fmt_internal::panic_at<"source slice length ({}) does not match destination slice length ({})">(
      loc, src_len, dst_len);
}

namespace slice_internal {
void fail(Resolved r, const Location& loc) {
  switch (r.fail) {
    // No case needs a break, since these functions never return. Range{1, 9} on length 4 resolves
    // to {EndLen, 9, 4} and reports end index 9 for length 4.
    case Fail::StartLen: slice_start_index_len_fail(r.a, r.b, loc);
    case Fail::EndLen: slice_end_index_len_fail(r.a, r.b, loc);
    case Fail::Order: slice_index_order_fail(r.a, r.b, loc);
    case Fail::StartOverflow: slice_start_index_overflow_fail(loc);
    case Fail::EndOverflow: slice_end_index_overflow_fail(loc);
    // Callers must test for None first, because a successful result runs into the unreachable
    // marker below.
    case Fail::None: break;
  }
  VREL_UNREACHABLE();
}
}  // namespace slice_internal

}  // namespace vrel::slice
