// The panic runtime's last word: the fatal runtime error ("fatal runtime error: " + message +
// line feed on descriptor 2, then abort), through the runtime's one fatal-error path.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/str/str.h"

namespace vrel::panic_unwind_internal {

[[noreturn]] VREL_COLD void fatal_runtime_error(Str message) noexcept;

}  // namespace vrel::panic_unwind_internal
