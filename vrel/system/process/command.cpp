/*
 * Turns a configured command into a running child, or replaces the calling process with it. Both
 * routes build the environment with `capture_env` before handing `inner_` to the platform layer.
 * The three starting methods share `spawn_with` and differ in their default streams and in whether
 * they wait.
 */
#include "vrel/system/process/command.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"

namespace vrel::process {

using sys::unix::process::CStringArray;
using sys::unix::process::Spawned;
using StdioKind = sys::unix::process::Stdio::Kind;

Option<CStringArray> Command::capture_env() {
  bool saw_nul = false;
  Option<CStringArray> envp = sys_common::process::capture_env(env_, saw_nul);
  // Recorded on `inner_` because the array alone does not carry the flag; the capture must
  // therefore precede the platform call that reads `inner_`.
  if (saw_nul) inner_.set_saw_nul();
  return envp;
}

io::Result<Spawned> Command::spawn_with(StdioKind default_, bool needs_stdin) {
  Option<CStringArray> envp = capture_env();
  // The pointer borrows from the local `envp`, so it is good only during this call.
  return sys::unix::process::spawn(inner_, default_, needs_stdin, envp.is_some() ? &*envp : nullptr,
                                   env_.have_changed_path());
}

io::Result<Child> Command::spawn() {
  Spawned s = VREL_TRY(spawn_with(StdioKind::Inherit, true));
  return Ok(Child::from_inner(std::move(s)));
}

io::Result<Output> Command::output() {
  Spawned s = VREL_TRY(spawn_with(StdioKind::MakePipe, false));
  return Child::from_inner(std::move(s)).wait_with_output();
}

io::Result<ExitStatus> Command::status() {
  Spawned s = VREL_TRY(spawn_with(StdioKind::Inherit, true));
  return Child::from_inner(std::move(s)).wait();
}

io::Error Command::exec() {
  Option<CStringArray> envp = capture_env();
  return sys::unix::process::exec(inner_, envp.is_some() ? &*envp : nullptr);
}

}  // namespace vrel::process

namespace vrel {
fmt::Result fmt::Debug<process::CommandArgs>::fmt(const process::CommandArgs& a, fmt::Formatter& f) {
  fmt::DebugList l = f.debug_list();
  process::CommandArgs it = a;
  for (Option<OsStr> s = it.next(); s.is_some(); s = it.next()) l.entry(*s);
  return l.finish();
}
}  // namespace vrel
