// The processor queries behind feature detection, as replaceable readings: detection takes the
// `cpuid` and `xgetbv` readers as parameters, so fixed register values can stand in for a
// processor.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/core/std_detect/detect.h"

namespace vrel::std_detect::std_detect_internal {

struct CpuidResult {
  u32 eax, ebx, ecx, edx;
};

struct Readers {
  CpuidResult (*cpuid)(u32 leaf, u32 sub_leaf);
  u64 (*xgetbv)(u32 xcr);
};

// The real instructions.
VREL_API CpuidResult cpuid(u32 leaf, u32 sub_leaf) noexcept;
VREL_API u64 xgetbv(u32 xcr) noexcept;
inline constexpr Readers HARDWARE{&cpuid, &xgetbv};

// The whole detection over the given readers.
VREL_API Initializer detect_features_with(const Readers& r);

// Stores the cache words for `init` and returns it.
VREL_API Initializer store_cache(Initializer init);

}  // namespace vrel::std_detect::std_detect_internal
