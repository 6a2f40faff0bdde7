// The parts of thread creation and of the processor count that depend on what the host
// answers, separated from the calls themselves so that every answer can be tried.
//
//   usize used = apply_stack_size(&attr, size, page, &set_stack_size);
//   io::Result<num::NonZeroUsize> n = concurrency_from(::sysconf(_SC_NPROCESSORS_ONLN), errno);
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/num/nonzero.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"

namespace vrel::sys::unix::unix_internal {

// Sets a stack size on the attribute object `attr`: the result of the host's call.
using SetStackSize = int (*)(void* attr, usize size) noexcept;

// Applies `size` with `set`; when that fails with EINVAL, applies it once more rounded up to a
// multiple of `page`. Returns the size applied. Any other failure, or a second one, is the
// equality-assertion panic (left: the host's result, right: 0); so is a size that cannot be
// rounded up without overflowing.
VREL_API usize apply_stack_size(void* attr, usize size, usize page, SetStackSize set, Location loc = {});

// The processor count from what `sysconf(_SC_NPROCESSORS_ONLN)` returned (`value`) and the
// error number right after the call (`err`).
VREL_API io::Result<num::NonZeroUsize> concurrency_from(long value, i32 err);

}  // namespace vrel::sys::unix::unix_internal
