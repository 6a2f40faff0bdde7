// The runtime's one-time clean-up, run at the end of a started program's main and by
// `process::exit`: frees the main thread's alternate signal stack and runs the exit hooks (see
// "vrel/system/sys_common/at_exit.h").
//
//   vrel::sys_common::cleanup();   // at most once per process; later calls do nothing
//
// A call while the clean-up runs on another thread waits for it to finish.
#pragma once

#include "vrel/core/macros.h"

namespace vrel::sys_common {

VREL_API void cleanup();

}  // namespace vrel::sys_common
