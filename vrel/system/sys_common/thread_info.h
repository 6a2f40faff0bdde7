// The calling thread's information record: its `Thread` and its stack guard range.
//
//   vrel::sys_common::thread_info::set(guard, vrel::thread::Thread::new_(...));  // at thread start
//   Option<Guard> g = vrel::sys_common::thread_info::stack_guard();          // in the fault handler
//
// One record per thread, in the thread's own storage, destroyed at thread exit with its other
// thread-locals. `set` panics with "assertion failed: c.borrow().is_none()" when the record
// already exists. `current_thread` makes an unnamed record (no guard) when there is none yet
// and gives nothing once the record has been destroyed. `set_main` is the runtime start's form
// of `set` for the main thread: code that ran before start-up (a C++ static constructor that
// asked for `thread::current()` or caught a panic) may have made the record already, and then
// that record is named "main" and given the guard instead of a second one being refused. `stack_guard` never makes a record
// and only reads this thread's storage, so the stack-overflow signal handler may call it.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/system/sys/unix/thread.h"
#include "vrel/system/thread/thread.h"

namespace vrel::sys_common::thread_info {

using Guard = sys::unix::thread::guard::Guard;

VREL_API Option<thread::Thread> current_thread();
VREL_API Option<Guard> stack_guard() noexcept;
VREL_API void set(Option<Guard> stack_guard, thread::Thread thread, Location loc = {});
VREL_API void set_main(Option<Guard> stack_guard, Location loc = {});

}  // namespace vrel::sys_common::thread_info
