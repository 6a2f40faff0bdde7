// The panic backtrace policy: whether a panic report is followed by a backtrace, and in which
// format, as the `VREL_BACKTRACE` environment variable asks.
//
//   vrel::sys_common::backtrace::BacktraceStyle s = vrel::sys_common::backtrace::vrel_backtrace_env();
//
// Unset or exactly "0": `RuntimeDisabled` (no backtrace; the panic hook may print its one-time
// hint); exactly "full": `Full`; any other value, the empty one included: `Short`. The variable
// is read once per process and the answer cached (ENABLED: 0 not read yet, 1 RuntimeDisabled,
// 2 Short, 3 Full); later changes are not seen.
//
// `print` writes the panic backtrace of the calling thread in the given format, through
// `DisplayBacktrace`, whose display is the whole backtrace text. Resolving frames is not part
// of the library yet: both write nothing.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/write.h"

namespace vrel::sys_common::backtrace {

enum class PrintFmt : u8 { Short = 0, Full = 1 };
enum class BacktraceStyle : u8 { Short, Full, Disabled, RuntimeDisabled };

VREL_API BacktraceStyle vrel_backtrace_env();

VREL_API io::Result<Unit> print(io::Write& w, PrintFmt format);

struct DisplayBacktrace {
  PrintFmt format;
};

}  // namespace vrel::sys_common::backtrace

template <>
struct vrel::fmt::Display<vrel::sys_common::backtrace::DisplayBacktrace> {
  VREL_API static fmt::Result fmt(const sys_common::backtrace::DisplayBacktrace& b, fmt::Formatter& f);
};
