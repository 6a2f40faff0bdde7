/*
 * Wraps a spawned process and its pipe ends in a `Child`, then collects its exit status.
 * `wait_with_output` closes input, drains the piped outputs and only then waits; `wait` alone
 * closes input but drains nothing.
 */
#include "vrel/system/process/child.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/system/sys/unix/process/pipe.h"

namespace vrel::process {

Child Child::from_inner(sys::unix::process::Spawned&& s) noexcept {
  Child c(std::move(s.process));
  if (s.pipes.stdin.is_some()) c.stdin = ChildStdin(std::move(*s.pipes.stdin));
  if (s.pipes.stdout.is_some()) c.stdout = ChildStdout(std::move(*s.pipes.stdout));
  if (s.pipes.stderr.is_some()) c.stderr = ChildStderr(std::move(*s.pipes.stderr));
  return c;
}

io::Result<ExitStatus> Child::wait() {
  // A child that reads its input to the end would otherwise wait for us while we wait for it.
  stdin = None;
  return handle_.wait();
}

io::Result<Output> Child::wait_with_output(Location loc) && {
  // Must precede the reads: a child like `cat` keeps its output open until its input ends, so they
  // would never finish.
  stdin = None;
  Vec<u8> out, err;
  if (stdout.is_some() && stderr.is_some()) {
    // Moving the pipes out leaves both options engaged with moved-from wrappers until the resets
    // below.
    sys::unix::process::read2(std::move(*stdout).into_inner(), out, std::move(*stderr).into_inner(), err).unwrap(loc);
  } else if (stdout.is_some()) {
    stdout->read_to_end(out).unwrap(loc);
  } else if (stderr.is_some()) {
    stderr->read_to_end(err).unwrap(loc);
  }
  stdout = None;
  stderr = None;
  // Waiting before draining could hang on a child blocked writing to a full pipe. If the wait
  // fails, the collected bytes are dropped.
  ExitStatus status = VREL_TRY(wait());
  return Ok(Output{status, std::move(out), std::move(err)});
}

}  // namespace vrel::process

namespace vrel {
fmt::Result fmt::Debug<process::Child>::fmt(const process::Child& c, fmt::Formatter& f) {
  return f.debug_struct("Child").field("stdin", c.stdin).field("stdout", c.stdout).field("stderr", c.stderr).finish();
}
}  // namespace vrel
