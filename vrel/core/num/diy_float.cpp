/*
 * Out-of-line ends of `Fp`: the two panics that the header's constexpr `normalize_to` jumps to,
 * and the debug output.
 */
#include "vrel/core/num/diy_float.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

namespace vrel::num::diy_float {

namespace diy_float_internal {

// Reached when the target exponent lies above `e`, for example e = 3 and target = 5.
void negative_shift() { panicking::panic("assertion failed: edelta >= 0", Location{}); }

// Every set bit must survive the shift.
void bits_lost(u64 left, u64 right) { VREL_ASSERT_EQ(left, right); __builtin_unreachable(); }

}  // namespace diy_float_internal

}  // namespace vrel::num::diy_float

vrel::fmt::Result vrel::fmt::Debug<vrel::num::diy_float::Fp>::fmt(const num::diy_float::Fp& v, fmt::Formatter& f) {
  return f.debug_struct("Fp").field("f", v.f).field("e", v.e).finish();
}
