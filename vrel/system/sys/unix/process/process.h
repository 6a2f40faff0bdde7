// Starting, waiting for and signalling child processes: `spawn` turns a platform `Command`
// into a running `Process` with the parent's pipe ends, `exec` replaces the calling process,
// and the calling process's own identifiers.
//
//   auto [child, pipes] = VREL_TRY(vrel::sys::unix::process::spawn(cmd, Stdio::Kind::Inherit, true, nullptr, false));
//   vrel::sys::unix::process::ExitStatus s = VREL_TRY(child.wait());
//
// `spawn` uses the platform spawn call (`posix_spawnp`) when it can do everything asked, and
// otherwise forks and runs the child's steps itself: a group or user identity, supplementary
// groups, a working directory, pre-exec hooks, or a changed PATH with a program named without
// "/" (the spawn call would search the parent's PATH) send it down the fork path. On that path
// the child reports an exec failure through a close-on-exec pipe as 8 bytes (its error number
// big-endian, then "NOEX"), and the parent reaps such a child before returning the error. A
// command with a NUL in any text fails with InvalidInput "nul byte found in provided data"
// before anything starts. The environment lock is held across `fork`, `posix_spawnp` and the
// exec of `exec`. `spawn` blocks until the child has either started its program or failed to.
//
// Panics (parent side, each after reaping the child): a report that does not end in "NOEX"
// (the equality assertion, then "Validation on the CLOEXEC pipe failed: " and the 8 bytes),
// 1 to 7 bytes ("short read on the CLOEXEC pipe"), a failed read ("the CLOEXEC pipe failed: "
// and the error's debug form), a reap that fails ("wait() should either return Ok or panic").
// A child that cannot write its report ends with the fatal runtime error "assertion failed:
// output.write(&bytes).is_ok()".
//
// A `Process` does not wait for or kill its child when released. `wait` blocks until the
// child ends; `try_wait` never blocks; once a status is recorded, both return it again and
// `kill` fails with InvalidInput "invalid argument: can't kill an exited process" (the number
// may belong to another process by then).
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/sys/unix/process/command.h"
#include "vrel/system/sys/unix/process/exit_status.h"

namespace vrel::sys::unix::process {

class VREL_API Process {
 public:
  explicit Process(i32 pid) noexcept : pid_(pid) {}

  i32 id() const noexcept { return pid_; }
  // SIGKILL, unless the child has been reaped already.
  io::Result<Unit> kill();
  io::Result<ExitStatus> wait();
  // Nothing while the child is still running.
  io::Result<Option<ExitStatus>> try_wait();

 private:
  i32 pid_;
  Option<ExitStatus> status_;
};

struct Spawned {
  Process process;
  StdioPipes pipes;
};

// Which way `spawn` starts `cmd`: true for the platform spawn call, false for fork-then-exec.
// `env_changed_path`: the command's environment changes PATH or starts from nothing.
VREL_API bool uses_posix_spawn(const Command& cmd, bool env_changed_path) noexcept;

// Starts `cmd` with streams set up by `Command::setup_io(default_, needs_stdin)`, in the
// environment `envp` (the current one when null).
VREL_API io::Result<Spawned> spawn(Command& cmd, Stdio::Kind default_, bool needs_stdin, const CStringArray* envp,
                                   bool env_changed_path);

// Replaces the calling process by `cmd` (streams inherited unless set, environment `envp` or
// the current one); returns only the error that prevented it.
VREL_API io::Error exec(Command& cmd, const CStringArray* envp);

// The calling process's identifier, and its parent's.
VREL_API u32 getpid() noexcept;
VREL_API u32 getppid() noexcept;

}  // namespace vrel::sys::unix::process
