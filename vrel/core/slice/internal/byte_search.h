// The byte searches behind `slice::memchr` and `slice::memrchr`, one per vector width: 16-byte
// registers (SSE2, on every x86-64 processor) and 32-byte ones (AVX2, chosen at run time). Both
// scan an unaligned first (last) block, then aligned blocks four at a time, then an aligned
// block at a time, and finish with an unaligned block that overlaps what was already scanned.
// Tests call each one directly.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"

namespace vrel::slice_internal {

VREL_API Option<usize> memchr_sse2(u8 x, const u8* p, usize len) noexcept;
VREL_API Option<usize> memrchr_sse2(u8 x, const u8* p, usize len) noexcept;
// Only for processors with AVX2.
VREL_API Option<usize> memchr_avx2(u8 x, const u8* p, usize len) noexcept;
VREL_API Option<usize> memrchr_avx2(u8 x, const u8* p, usize len) noexcept;

}  // namespace vrel::slice_internal
