#include "vrel/panic_unwind/internal/fatal.h"

#include "vrel/core/fmt/front.h"
#include "vrel/system/sys/unix/os.h"
#include "vrel/system/sys_common/util.h"

namespace vrel::panic_unwind_internal {

void fatal_runtime_error(Str message) noexcept {
  fmt::with_args<"fatal runtime error: {}\n">([](const fmt::Arguments& a) { sys_common::util::dumb_print(a); },
                                              message);
  sys::unix::abort_internal();
}

}  // namespace vrel::panic_unwind_internal
