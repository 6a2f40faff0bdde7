// The exit-hook queue: code to run once at shutdown, in registration order, by the runtime's
// clean-up (the end of a started program's main, or `process::exit`).
//
//   vrel::sys_common::at_exit([] { flush_everything(); });   // false once shutdown is over
//
// The clean-up runs the queue in 10 passes: a hook may register further hooks, which the next
// pass runs. Registration is refused (the hook is released unrun, the result is false) once
// the tenth pass has begun. Hooks run with no lock held, on the thread doing the clean-up; a
// panic in a hook is not caught by the clean-up.
#pragma once

#include "vrel/alloc/boxed.h"
#include "vrel/alloc/boxed_fn_once.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <type_traits>
#include <utility>

namespace vrel::sys_common {

namespace at_exit_imp {

// A call-once hook: the library's owned call-once callable (its table's `call_once` runs the
// value and destroys it; the block is then freed without `drop`).
using ThunkTable = FnOnceTable;
using Thunk = BoxDyn<ThunkTable>;

template <class F>
Thunk make_thunk(F f) {
  return Thunk::from(Box<F>::make(std::move(f)), fn_once_table<F>());
}

// QUEUE's states: null (nothing registered since the last pass), a list of hooks, or DONE.
VREL_API bool push(Thunk f);
// The 10 passes; panics with "assertion failed: queue != DONE" if the queue ran already.
VREL_API void cleanup();

}  // namespace at_exit_imp

inline bool at_exit(at_exit_imp::Thunk f) { return at_exit_imp::push(std::move(f)); }
template <class F>
  requires std::is_invocable_v<F&>
bool at_exit(F f) {
  return at_exit_imp::push(at_exit_imp::make_thunk(std::move(f)));
}

}  // namespace vrel::sys_common
