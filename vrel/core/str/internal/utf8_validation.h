// The UTF-8 validators behind `str::run_utf8_validation`: the scalar one, and the vector one
// that finds the first 64-byte chunk holding an error and lets the scalar one report it, so
// both give the same `Utf8Error`, position and length included. `run_utf8_validation` picks the
// widest one the processor allows; tests and fuzz targets call each one directly.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/str/error.h"
#include "vrel/core/types.h"

namespace vrel::str_internal {

// Sequence by sequence, with word-at-a-time runs of ASCII and of two- and three-byte text.
VREL_API Result<Unit, str::Utf8Error> validate_utf8_scalar(const u8* v, usize len) noexcept;

// 64 bytes a step in 256-bit registers. Only for processors with AVX2.
VREL_API Result<Unit, str::Utf8Error> validate_utf8_avx2(const u8* v, usize len) noexcept;

// Below this length the scalar validator is as fast as any.
inline constexpr usize VECTOR_VALIDATION_MIN_LEN = 64;

}  // namespace vrel::str_internal
