/*
 * Turns a failed index check in `at` into a panic.
 */
#include "vrel/core/num/float_assert.h"

namespace vrel::num::num_internal {

void index_failed(usize index, usize len) { panicking::panic_bounds_check(index, len, Location{}); }

}  // namespace vrel::num::num_internal
