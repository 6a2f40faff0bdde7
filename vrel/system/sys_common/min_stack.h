// The stack size of threads spawned without an explicit one: `VREL_MIN_STACK` bytes when that
// variable holds an unsigned decimal number, else 2 MiB.
//
//   vrel::usize bytes = vrel::sys_common::min_stack();   // 2097152 unless configured
//
// The variable is read once per process, on the first call (under the environment lock);
// later changes to the environment are not seen. A value that is absent, not UTF-8 or not a
// number that fits a `usize` counts as absent. Racing first calls both read the variable and
// agree.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

// (Not in a namespace `sys_common::thread`: inside `sys_common` that name would hide
// `vrel::thread`.)
namespace vrel::sys_common {

VREL_API usize min_stack();

namespace sys_common_internal {
inline constexpr usize DEFAULT_MIN_STACK = 2 * 1024 * 1024;
// The size the variable's text asks for (nothing: the variable is absent or not UTF-8).
VREL_API usize parse_min_stack(Option<Str> text) noexcept;
}  // namespace sys_common_internal

}  // namespace vrel::sys_common
