// The core layer's panic entries and assertion macros.
//
//   if (i >= len) vrel::panicking::panic_bounds_check(i, len, loc);
//   VREL_ASSERT(n != 0);   // panics with "assertion failed: n != 0"
//
// The core layer has no operating system: each entry only describes the panic (a message and
// the caller's `Location`) and hands it to the fixed-name panic handler `vrel_begin_unwind`
// (declared in the C view, "vrel/abi.h"), which the system layer provides. None of them
// returns. Formatted panics (`VREL_PANIC`) and the comparing assertions live with the format
// front, in "vrel/core/fmt/front.h".
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

namespace vrel {
namespace panicking {

// Panics with exactly `msg`.
[[noreturn]] VREL_COLD VREL_API void panic(Str msg, const Location& loc);
// "index out of bounds: the len is " + len + " but the index is " + index.
[[noreturn]] VREL_COLD VREL_API void panic_bounds_check(usize index, usize len, const Location& loc);
// Panics with the formatted request.
[[noreturn]] VREL_COLD VREL_API void panic_fmt(const fmt::Arguments& args, const Location& loc);

}  // namespace panicking

namespace option {
// Panics with exactly `msg`.
[[noreturn]] VREL_COLD VREL_API void expect_failed(Str msg, const Location& loc);
// Panics with `msg` + ": " + the value's `Debug` rendering.
[[noreturn]] VREL_COLD VREL_API void expect_none_failed(Str msg, const void* value, fmt::FmtFn debug,
                                                        const Location& loc);
}  // namespace option

namespace result {
// Panics with `msg` + ": " + the error's `Debug` rendering.
[[noreturn]] VREL_COLD VREL_API void unwrap_failed(Str msg, const void* error, fmt::FmtFn debug,
                                                   const Location& loc);
}  // namespace result

}  // namespace vrel

#define VREL_ASSERT(cond) \
  (VREL_LIKELY(cond) ? (void)0 : ::vrel::panicking::panic("assertion failed: " #cond, ::vrel::Location{}))

#ifdef NDEBUG
#define VREL_DEBUG_ASSERT(cond) ((void)0)
#else
#define VREL_DEBUG_ASSERT(cond) VREL_ASSERT(cond)
#endif

#define VREL_UNREACHABLE() \
  ::vrel::panicking::panic("internal error: entered unreachable code", ::vrel::Location{})
