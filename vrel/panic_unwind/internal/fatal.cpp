#include "vrel/panic_unwind/internal/fatal.h"

#include "vrel/core/fmt/primitives.h"
#include "vrel/system/sys_common/util.h"

namespace vrel::panic_unwind_internal {

void fatal_runtime_error(Str message) noexcept { sys_common::util::abort<"{}">(message); }

}  // namespace vrel::panic_unwind_internal
