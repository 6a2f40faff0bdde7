// `Child`: a running (or finished) child process started by `Command::spawn`, with the
// parent's ends of whichever of its standard streams were piped.
//
//   vrel::process::Child c = VREL_TRY(vrel::process::Command("/bin/sleep").arg("5").spawn());
//   VREL_TRY(c.kill());   vrel::process::ExitStatus s = VREL_TRY(c.wait());   // "signal: 9"
//
// The pipe ends are public (`stdin`, `stdout`, `stderr`; empty when that stream was not piped)
// and may be taken out. Releasing a `Child` neither waits for nor kills the process: a child
// never waited for stays a zombie until the parent ends. `wait` closes the child's standard
// input first (so a child reading it sees the end), then blocks until the child ends;
// `try_wait` never blocks and gives nothing while the child runs; once a status is recorded
// both return it again, and `kill` (SIGKILL) then fails with InvalidInput "invalid argument:
// can't kill an exited process", since the number may belong to another process by then.
// `wait_with_output` closes standard input, reads standard output and standard error to their
// ends (both at once, so a child filling either never blocks), then waits; a read failure
// there panics through an unwrap ("called `Result::unwrap()` on an `Err` value: ...").
// Debug: Child { stdin: None, stdout: Some(ChildStdout { .. }), stderr: None }.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/process/child_stdio.h"
#include "vrel/system/process/exit_status.h"
#include "vrel/system/process/output.h"
#include "vrel/system/sys/unix/process/process.h"

#include <utility>

namespace vrel::process {

class VREL_API Child {
 private:
  sys::unix::process::Process handle_;

 public:
  Option<ChildStdin> stdin;
  Option<ChildStdout> stdout;
  Option<ChildStderr> stderr;

  static Child from_inner(sys::unix::process::Spawned&& s) noexcept;
  Child(Child&&) noexcept = default;
  Child& operator=(Child&&) noexcept = default;

  // The child's process identifier.
  u32 id() const noexcept { return static_cast<u32>(handle_.id()); }
  io::Result<Unit> kill() { return handle_.kill(); }
  io::Result<ExitStatus> wait();
  io::Result<Option<ExitStatus>> try_wait() { return handle_.try_wait(); }
  io::Result<Output> wait_with_output(Location loc = {}) &&;

  sys::unix::process::Process& as_inner() noexcept { return handle_; }

 private:
  explicit Child(sys::unix::process::Process&& handle) noexcept : handle_(std::move(handle)) {}
};

}  // namespace vrel::process

namespace vrel {
template <>
struct fmt::Debug<process::Child> {
  VREL_API static fmt::Result fmt(const process::Child& c, fmt::Formatter& f);
};
}  // namespace vrel
