// A quick lower estimate of the decimal exponent of a value mant * 2^exp.
#pragma once

#include "vrel/core/types.h"

#include <bit>

namespace vrel::num::flt2dec::estimator {

// k with 10^(k-1) < mant * 2^exp <= 10^(k+1): never above the true decimal exponent and at
// most one below it. 1292913986 is floor(2^32 * log10 2).
constexpr i16 estimate_scaling_factor(u64 mant, i16 exp) noexcept {
  i64 nbits = 64 - std::countl_zero(mant - 1);
  return static_cast<i16>(((nbits + exp) * 1292913986) >> 32);
}

}  // namespace vrel::num::flt2dec::estimator
