// `FpCategory`: the IEEE class of a float value.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::num {

enum class FpCategory : u8 { Nan, Infinite, Zero, Subnormal, Normal };

}  // namespace vrel::num

template <>
struct vrel::fmt::Debug<vrel::num::FpCategory> {
  VREL_API static fmt::Result fmt(const num::FpCategory& c, fmt::Formatter& f);
};
