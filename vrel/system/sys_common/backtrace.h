// The panic backtrace policy: whether a panic report is followed by a backtrace, and in which
// format, as the `VREL_BACKTRACE` environment variable asks.
//
//   vrel::sys_common::backtrace::BacktraceStyle s = vrel::sys_common::backtrace::vrel_backtrace_env();
//
// Unset or exactly "0": `RuntimeDisabled` (no backtrace; the panic hook may print its one-time
// hint); exactly "full": `Full`; any other value, the empty one included: `Short`. The variable
// is read once per process, its bytes compared exactly, and the answer cached; later changes
// are not seen. Writing the backtrace itself (`print`, `DisplayBacktrace`, the frame entries)
// needs the resolver, the working directory and paths, which sit above this glue: it is in
// "vrel/system/backtrace/print.h", under this same namespace.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::sys_common::backtrace {

enum class PrintFmt : u8 { Short = 0, Full = 1 };
enum class BacktraceStyle : u8 { Short, Full, Disabled, RuntimeDisabled };

VREL_API BacktraceStyle vrel_backtrace_env();

}  // namespace vrel::sys_common::backtrace
