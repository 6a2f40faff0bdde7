// `ExitStatus`: how a child process ended, as `Child::wait`, `Command::status` and
// `Command::output` report it.
//
//   vrel::process::ExitStatus s = VREL_TRY(vrel::process::Command("/bin/true").status());
//   if (!s.success()) vrel::println<"{}">(s);   // "exit code: 3", or "signal: 9"
//
// `code` is the exit code of a process that exited, `signal` the signal that ended one that did
// not (`core_dumped` when it left a core image); `success` means exit code 0. `from_raw` and
// `into_raw` convert to and from the platform's wait status; a raw status taken with WUNTRACED
// or WCONTINUED also reads as `stopped_signal` or `continued`. Every reading is the host's own
// macro of the wait status; nothing here fails, panics or blocks.
//
// Display: "exit code: " + the code, or "signal: " + the signal ("stopped (not terminated) by
// signal: ", "continued (WIFCONTINUED)" and "unrecognised wait status: " for the raw statuses
// that `wait` never returns). Debug: ExitStatus(ExitStatus(256)).
#pragma once

#include "vrel/system/sys/unix/process/exit_status.h"

namespace vrel::process {

using ExitStatus = sys::unix::process::ExitStatus;

}  // namespace vrel::process
