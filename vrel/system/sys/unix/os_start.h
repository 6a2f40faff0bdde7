// The platform's part of program start-up and of `process::exit`.
//
//   vrel::sys::unix::os_start::init();   // before main: descriptors 0-2 exist, SIGPIPE ignored
//
// `init` reopens each of the standard descriptors 0, 1 and 2 that is not open on "/dev/null"
// (read-write), so that the standard streams and any descriptor the program opens later never
// land on those numbers by accident; if "/dev/null" cannot be opened the process aborts
// silently. It then ignores SIGPIPE, so that a write to a closed pipe or socket fails with the
// broken-pipe error instead of ending the process; failing to do so is an assertion panic.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::sys::unix::os_start {

VREL_API void init();

// The bytes of the environment variable `name` (one of the runtime's own settings, read once
// by their users and cached), or nothing when it is not set (or `name` holds a NUL). Read
// under the environment lock.
VREL_API Option<Vec<u8>> config_var(Str name);

}  // namespace vrel::sys::unix::os_start
