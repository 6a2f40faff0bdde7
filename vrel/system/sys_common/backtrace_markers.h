// The two frames that bound a short backtrace: `__vrel_end_short_backtrace`, inside which the
// panic entries run (frames inside it are the panic machinery's), and
// `__vrel_begin_short_backtrace`, which the library wraps around the program's own code (a
// main function, a thread's closure): frames outside it are the runtime's start-up.
//
//   return __vrel_begin_short_backtrace([&] { return user_main(); });
//
// Short backtraces find both by name, so each must stay a frame of its own: never inlined,
// never turned into a jump. The begin marker is a template, compiled into its callers; the end
// marker is an entry point of the C view, defined with the panic entries.
#pragma once

#include "vrel/abi.h"

#include <type_traits>

// Calls `f()` and returns its result, from a frame of its own.
template <class F>
#if defined(__clang__)
[[gnu::noinline]]
#else
[[gnu::noinline, gnu::noipa]]
#endif
std::invoke_result_t<F&>
__vrel_begin_short_backtrace(F&& f) {
  if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
    f();
    // Keeps the call from becoming a jump, so this frame stays on the stack under `f`.
    __asm__ volatile("" ::: "memory");
  } else {
    std::invoke_result_t<F&> r = f();
    __asm__ volatile("" ::: "memory");
    return r;
  }
}
