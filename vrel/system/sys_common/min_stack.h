// The stack size of threads spawned without an explicit one: `VREL_MIN_STACK` bytes when that
// variable holds an unsigned decimal number, else 2 MiB.
//
//   vrel::usize bytes = vrel::sys_common::min_stack();   // 2097152 unless configured
//
// The variable is read once per process, on the first call; later changes to the environment
// are not seen. A value that is absent, not UTF-8 or not a number that fits a `usize` counts
// as absent. Never blocks (racing first calls both read the variable and agree).
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"

// (Not in a namespace `sys_common::thread`: inside `sys_common` that name would hide
// `vrel::thread`.)
namespace vrel::sys_common {

VREL_API usize min_stack();

namespace min_stack_internal {
inline constexpr usize DEFAULT_MIN_STACK = 2 * 1024 * 1024;
// The size a value of the variable asks for.
VREL_API usize parse_min_stack(const Option<Vec<u8>>& value) noexcept;
}  // namespace min_stack_internal

}  // namespace vrel::sys_common
