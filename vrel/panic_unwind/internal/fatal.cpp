/*
 * Splits the message into pointer and length for the C entry point that ends the process.
 */
#include "vrel/panic_unwind/internal/fatal.h"

#include "vrel/panic_unwind/panic_runtime.h"

namespace vrel::panic_unwind_internal {

void fatal_runtime_error(Str message) noexcept { __vrel_fatal_runtime_error(message.data(), message.len()); }

}  // namespace vrel::panic_unwind_internal
