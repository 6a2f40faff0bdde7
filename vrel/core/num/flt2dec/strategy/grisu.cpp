/*
 * Gives the inline generator bodies exported definitions that other code can link to; each
 * function passes its arguments straight on, so the inline body's preconditions on the value and
 * buffer hold here too.
 */
#include "vrel/core/num/flt2dec/strategy/grisu.h"

#include "vrel/core/num/flt2dec/strategy/grisu_impl.h"

namespace vrel::num::flt2dec::strategy::grisu {

// The alpha argument has no effect, so passing a different lower bound does not change the row.
CachedPower cached_power(i16 /*alpha*/, i16 gamma) { return grisu_internal::cached_power_inline(gamma); }

Option<Digits> format_shortest_opt(const Decoded& d, SliceMut<u8> buf) { return grisu_internal::shortest_opt(d, buf); }
Option<Digits> format_exact_opt(const Decoded& d, SliceMut<u8> buf, i16 limit) {
  return grisu_internal::exact_opt(d, buf, limit);
}

Digits format_shortest(const Decoded& d, SliceMut<u8> buf) { return grisu_internal::shortest(d, buf); }
Digits format_exact(const Decoded& d, SliceMut<u8> buf, i16 limit) { return grisu_internal::exact(d, buf, limit); }

}  // namespace vrel::num::flt2dec::strategy::grisu
