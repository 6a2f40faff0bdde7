// Program start-up and shutdown: what runs before and after a program's main.
//
//   int main(int argc, char** argv) {
//     return vrel::rt::start(argc, argv, [] { return run(); });   // run() returns an int (or nothing)
//   }
//
// `lang_start_internal` (what the compiler-generated entry calls) and `start` (the same for a
// C++ program) prepare the process, run main inside a panic boundary, run the one-time clean-up
// and give back the exit code:
//   1. descriptors 0, 1 and 2, if closed, are opened on "/dev/null";
//   2. SIGPIPE is ignored: writes to a closed pipe fail with the broken-pipe error;
//   3. a guard page is mapped below the main thread's stack;
//   4. SIGSEGV and SIGBUS, where still at their default action, get the stack-overflow handler
//      ("thread 'main' has overflowed its stack", then "fatal runtime error: stack overflow");
//   5. the main thread is recorded as the `Thread` named "main" (ID 1);
//   6. main runs; a panic out of it has printed its report and gives the exit code 101;
//   7. the clean-up runs the exit hooks (standard output's flush among them);
//   8. the exit code is main's own, sign-extended, or 101.
// Failures during start-up are panics (except an unopenable "/dev/null", which aborts).
// Start-up must happen once per process, on its main thread. The same start under its fixed
// name, for the compiler-generated entry, is `vrel_lang_start` (declared in the C view, with
// `MainFn` as its main callable).
#pragma once

#include "vrel/abi.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/sys_common/backtrace_markers.h"

#include <type_traits>
#include <utility>

namespace vrel::rt {

// The main callable: an interface object whose call takes nothing and returns the exit code.
// Borrowed for the call: its drop is never called.
struct MainTable {
  void (*drop)(void* data);
  usize size;
  usize align;
  i32 (*call)(const void* data);
};
struct MainFn {
  const void* data;
  const MainTable* table;
};

// The exit code of a panicking main.
inline constexpr i32 PANIC_EXIT_CODE = 101;

// The program start. `argc` and `argv` are the command line as the process received it: kept
// for `env::args` where the platform cannot give it back later.
VREL_API isize lang_start_internal(MainFn main, isize argc, const u8* const* argv);

static_assert(sizeof(MainTable) == 32 && sizeof(MainFn) == 16);

namespace rt_internal {
template <class F>
i32 call(const void* data) {
  F& f = *static_cast<F*>(const_cast<void*>(data));
  // The program's own frames begin here, for short backtraces.
  if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
    __vrel_begin_short_backtrace(f);
    return 0;
  } else {
    return static_cast<i32>(__vrel_begin_short_backtrace(f));
  }
}
template <class F>
void drop(void*) {}
template <class F>
inline constexpr MainTable TABLE = {&drop<F>, sizeof(F), alignof(F), &call<F>};
}  // namespace rt_internal

// A C++ program's start: `main()` returns an integer exit code, or nothing for 0.
template <class F>
int start(int argc, char** argv, F&& main) {
  // (A plain function arrives as a function reference: hold it as a pointer.)
  using Fn = std::decay_t<F>;
  Fn fn(std::forward<F>(main));
  const MainFn m{static_cast<const void*>(&fn), &rt_internal::TABLE<Fn>};
  return static_cast<int>(lang_start_internal(m, argc, reinterpret_cast<const u8* const*>(argv)));
}

}  // namespace vrel::rt
