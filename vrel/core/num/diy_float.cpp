#include "vrel/core/num/diy_float.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

namespace vrel::num::diy_float {

Fp Fp::normalize_to(i16 target) const {
  i32 edelta = static_cast<i32>(e) - target;
  VREL_ASSERT(edelta >= 0);
  u64 shifted = edelta >= 64 ? 0 : f << edelta;
  // Every set bit must survive the shift.
  VREL_ASSERT_EQ(edelta >= 64 ? 0 : shifted >> edelta, f);
  return Fp{shifted, target};
}

}  // namespace vrel::num::diy_float

vrel::fmt::Result vrel::fmt::Debug<vrel::num::diy_float::Fp>::fmt(const num::diy_float::Fp& v, fmt::Formatter& f) {
  return f.debug_struct("Fp").field("f", v.f).field("e", v.e).finish();
}
