// Byte search through the C library's `memchr`.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

namespace vrel::sys::unix::memchr {

VREL_API Option<usize> memchr(u8 x, Slice<u8> text) noexcept;
// The platform has no reverse search; this is the core layer's.
VREL_API Option<usize> memrchr(u8 x, Slice<u8> text) noexcept;

}  // namespace vrel::sys::unix::memchr
