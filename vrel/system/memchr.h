// Byte search for the system layer: the first (`memchr`) or last (`memrchr`) index of a byte,
// through the fastest search the platform offers.
//
//   vrel::memchr::memchr('\n', buf);    // Some(i) or None
//   vrel::memchr::memrchr('\n', buf);
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/sys/unix/memchr.h"

namespace vrel::memchr {

inline Option<usize> memchr(u8 x, Slice<u8> text) noexcept { return sys::unix::memchr::memchr(x, text); }
inline Option<usize> memrchr(u8 x, Slice<u8> text) noexcept { return sys::unix::memchr::memrchr(x, text); }

}  // namespace vrel::memchr
