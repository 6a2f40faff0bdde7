// The calling process: ending it (`exit` with the runtime's clean-up, `abort` without it) and
// its identifiers (`id`, `parent_id`). Running other programs is "vrel/system/process/command.h".
//
//   vrel::process::exit(2);    // flushes standard output (exit hooks), then the C library's exit
//   vrel::process::abort();    // SIGABRT now: nothing is flushed, no destructor runs
//
// Neither `exit` nor `abort` returns. `exit` runs the one-time clean-up (the exit hooks, in up to 10 passes) and
// then the C library's own exit handlers; destructors of values on any thread's stack do not
// run. A second `exit` from another thread while the clean-up runs waits for it.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::process {

[[noreturn]] VREL_API void exit(i32 code);
[[noreturn]] VREL_API void abort() noexcept;

// This process's identifier, and its parent's (which changes to the adopting process's if the
// parent ends first).
VREL_API u32 id() noexcept;
VREL_API u32 parent_id() noexcept;

}  // namespace vrel::process
