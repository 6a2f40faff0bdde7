// The platform's command line: the program's arguments as the process received them.
//
//   vrel::Vec<vrel::OsString> a = vrel::sys::unix::args::args();   // a[0]: how the program was named
//   vrel::sys::unix::args::init(argc, argv);                         // once, by the runtime's start
//
// `args` copies every argument's bytes (up to its NUL) into a new list, each call afresh; the
// command line itself is never changed here. It reads without any lock and does not block.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/os_str.h"

namespace vrel::sys::unix::args {

// Keeps the command line the program was started with, for hosts that cannot read it back.
VREL_API void init(isize argc, const u8* const* argv) noexcept;

VREL_API Vec<OsString> args();

}  // namespace vrel::sys::unix::args
