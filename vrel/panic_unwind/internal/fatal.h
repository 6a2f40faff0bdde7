// The runtime's last word: "fatal runtime error: " + message + line feed on descriptor 2, then
// abort. Every fatal error of the panic runtime goes through this one function.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/str/str.h"

namespace vrel::panic_unwind_internal {

[[noreturn]] VREL_COLD void fatal_runtime_error(Str message) noexcept;

}  // namespace vrel::panic_unwind_internal
