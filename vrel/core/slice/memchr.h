// Byte search in the core layer: the first (`memchr`) or last (`memrchr`) index of a byte.
//
//   vrel::slice::memchr('\n', bytes);    // Some(i) or None
//   vrel::slice::memrchr('/', bytes);
//
// Both compare a vector register of bytes at a time, 32 with AVX2 (when the processor-feature
// query allows) and 16 otherwise: an unaligned block at the start, aligned blocks four at a time
// through the middle, and an unaligned block that overlaps the end. They need no operating
// system; the system layer's `memchr::memchr` prefers the C library's.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

namespace vrel::slice {

VREL_API Option<usize> memchr(u8 x, Slice<u8> text) noexcept;
VREL_API Option<usize> memrchr(u8 x, Slice<u8> text) noexcept;

}  // namespace vrel::slice
