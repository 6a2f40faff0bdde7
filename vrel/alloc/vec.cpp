/*
 * Cold, non-returning ends of `Vec`'s index checks: each formats the rejected index and the length
 * into a panic reported at the caller's `loc`.
 */
#include "vrel/alloc/vec.h"

#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

namespace vrel::vec_internal {

void insert_fail(usize index, usize len, const Location& loc) {
  fmt::fmt_internal::panic_at<"insertion index (is {}) should be <= len (is {})">(loc, index, len);
}
void remove_fail(usize index, usize len, const Location& loc) {
  fmt::fmt_internal::panic_at<"removal index (is {}) should be < len (is {})">(loc, index, len);
}
void swap_remove_fail(usize index, usize len, const Location& loc) {
  fmt::fmt_internal::panic_at<"swap_remove index (is {}) should be < len (is {})">(loc, index, len);
}
// `at == len` is valid and splits off an empty array, so this is reached only from `at = len + 1`
// up, e.g. 4 for length 3.
void split_off_fail(usize at, usize len, const Location& loc) {
  fmt::fmt_internal::panic_at<"`at` split index (is {}) should be <= len (is {})">(loc, at, len);
}

}  // namespace vrel::vec_internal
