// The quoted `Debug` rendering of bytes that are usually, but not always, UTF-8 (platform
// strings, paths, environment entries).
//
//   vrel::sys_common::bytestring::debug_fmt_bytestring(bytes, f);   // "fo\x80o"
//
// Valid UTF-8 is written as `Debug` writes text (quotes, backslashes and control characters
// escaped, combining marks as \u{...}); each byte that is not part of valid UTF-8 is written as
// \x and two upper-case hexadecimal digits, so the bytes can be read back from the output.
#pragma once

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/macros.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

namespace vrel::sys_common::bytestring {

VREL_API fmt::Result debug_fmt_bytestring(Slice<u8> s, fmt::Formatter& f);

}  // namespace vrel::sys_common::bytestring
