// `Command`: a program to run and how: its arguments, environment changes, working
// directory, identities, hooks to run in the child before the program starts, and what its
// standard streams are connected to. `spawn` starts it as a `Child`; `output` and `status` run
// it to the end.
//
//   vrel::process::Output o = VREL_TRY(vrel::process::Command("/bin/sh").arg("-c").arg("echo $X").env("X", "1").output());
//   vrel::process::ExitStatus s = VREL_TRY(vrel::process::Command("/bin/true").current_dir("/").status());
//
// A program named without "/" is looked up in PATH (the child's PATH when the command
// changes it). Streams not set use the operation's default: `spawn` and `status` let the child
// inherit all three; `output` pipes standard output and error and gives standard input
// "/dev/null". A name, argument, directory or environment entry holding a NUL byte is kept as
// "<string-with-nul>" and makes every start fail with InvalidInput "nul byte found in
// provided data" before anything runs. A program that cannot be started (not found, not
// executable, a hook or `chdir` that failed) is the platform's error from `spawn`, and no
// child is left behind.
//
// The Unix controls: `uid`, `gid` and `groups` set the child's identities (the child drops
// root's supplementary groups when a user is set without groups); `arg0` sets the name the
// program sees as its own; `pre_exec` adds a hook that runs in the child just before the
// program, in the order added; `exec` replaces the calling process by the program and returns
// only the error that stopped it. A hook runs in a child made by `fork` of a process that may
// have other threads, so it may call only async-signal-safe functions: it must not allocate,
// take a lock, or touch the environment through the library (whose lock the parent holds
// meanwhile); its failure ends the child and becomes `spawn`'s error (its OS error number, or
// EINVAL for an error without one); a hook that panics ends the child with SIGABRT.
//
// Blocking: `spawn` returns once the child has started its program or failed to; `output` and
// `status` block until the child ends (and, for `output`, has closed both pipes). Debug:
// "/bin/sh" "-c" "echo", with ["/bin/sh"] in front when argument zero differs from the program.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/iter/next_range.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/os_str.h"
#include "vrel/system/io/error.h"
#include "vrel/system/path/path.h"
#include "vrel/system/process/child.h"
#include "vrel/system/process/exit_status.h"
#include "vrel/system/process/output.h"
#include "vrel/system/process/stdio.h"
#include "vrel/system/sys/unix/process/command.h"
#include "vrel/system/sys/unix/process/process.h"
#include "vrel/system/sys_common/process.h"

#include <initializer_list>
#include <utility>

namespace vrel::process {

using CommandEnvs = sys_common::process::CommandEnvs;

// The arguments after argument zero, as platform strings.
class VREL_API CommandArgs : public iter::NextRange<CommandArgs> {
 public:
  explicit CommandArgs(Slice<CString> args) noexcept : args_(args) {}
  Option<OsStr> next() noexcept {
    if (args_.is_empty()) return None;
    OsStr s = OsStr::from_bytes(args_[0].as_bytes());
    args_ = args_.slice_unchecked(1, args_.len());
    return s;
  }
  Option<OsStr> next_back() noexcept {
    if (args_.is_empty()) return None;
    OsStr s = OsStr::from_bytes(args_[args_.len() - 1].as_bytes());
    args_ = args_.slice_unchecked(0, args_.len() - 1);
    return s;
  }
  usize len() const noexcept { return args_.len(); }
  bool is_empty() const noexcept { return args_.is_empty(); }

 private:
  Slice<CString> args_;
};

class VREL_API Command {
 public:
  explicit Command(OsStr program) : inner_(program) {}
  static Command new_(OsStr program) { return Command(program); }
  Command(Command&&) noexcept = default;
  Command& operator=(Command&&) noexcept = default;

  Command& arg(OsStr a) {
    inner_.arg(a);
    return *this;
  }
  Command& args(std::initializer_list<OsStr> list) {
    for (OsStr a : list) inner_.arg(a);
    return *this;
  }
  template <class R>
  Command& args(const R& range) {
    for (const auto& a : range) inner_.arg(OsStr(a));
    return *this;
  }
  Command& env(OsStr key, OsStr value) {
    env_.set(key, value);
    return *this;
  }
  template <class R>
  Command& envs(const R& pairs) {
    for (const auto& [k, v] : pairs) env_.set(OsStr(k), OsStr(v));
    return *this;
  }
  Command& env_remove(OsStr key) {
    env_.remove(key);
    return *this;
  }
  Command& env_clear() noexcept {
    env_.clear();
    return *this;
  }
  Command& current_dir(Path dir) {
    inner_.cwd(dir.as_os_str());
    return *this;
  }
  Command& stdin(Stdio cfg) {
    inner_.stdin(std::move(cfg).into_inner());
    return *this;
  }
  Command& stdout(Stdio cfg) {
    inner_.stdout(std::move(cfg).into_inner());
    return *this;
  }
  Command& stderr(Stdio cfg) {
    inner_.stderr(std::move(cfg).into_inner());
    return *this;
  }

  // ---- the Unix controls ----
  Command& uid(u32 id) noexcept {
    inner_.set_uid(id);
    return *this;
  }
  Command& gid(u32 id) noexcept {
    inner_.set_gid(id);
    return *this;
  }
  Command& groups(Slice<u32> ids) {
    inner_.set_groups(ids);
    return *this;
  }
  // `hook` is called as `io::Result<Unit> hook()` in the child; see above for what it may do.
  template <class F>
  Command& pre_exec(F hook) {
    inner_.pre_exec(sys::unix::process::make_pre_exec_hook(std::move(hook)));
    return *this;
  }
  Command& arg0(OsStr a) {
    inner_.set_arg_0(a);
    return *this;
  }
  [[nodiscard]] io::Error exec();

  // ---- running it ----
  io::Result<Child> spawn();
  io::Result<Output> output();
  io::Result<ExitStatus> status();

  // ---- what it holds ----
  OsStr get_program() const noexcept { return OsStr::from_bytes(inner_.program().to_bytes()); }
  CommandArgs get_args() const noexcept {
    Slice<CString> all = inner_.args();
    return CommandArgs(all.slice_unchecked(1, all.len()));
  }
  CommandEnvs get_envs() const noexcept { return env_.iter(); }
  Option<Path> get_current_dir() const noexcept {
    Option<CStr> d = inner_.cwd();
    if (d.is_none()) return None;
    return Path::from_bytes(d->to_bytes());
  }

  const sys::unix::process::Command& as_inner() const noexcept { return inner_; }
  sys::unix::process::Command& as_inner_mut() noexcept { return inner_; }
  const sys_common::process::CommandEnv& env_changes() const noexcept { return env_; }

 private:
  io::Result<sys::unix::process::Spawned> spawn_with(sys::unix::process::Stdio::Kind default_, bool needs_stdin);
  // The child's environment array, or nothing to inherit ours; a NUL in it marks the command.
  Option<sys::unix::process::CStringArray> capture_env();

  sys::unix::process::Command inner_;
  sys_common::process::CommandEnv env_;
};

}  // namespace vrel::process

namespace vrel {
template <>
struct fmt::Debug<process::Command> {
  static fmt::Result fmt(const process::Command& c, fmt::Formatter& f) {
    return fmt::Debug<sys::unix::process::Command>::fmt(c.as_inner(), f);
  }
};
template <>
struct fmt::Debug<process::CommandArgs> {
  VREL_API static fmt::Result fmt(const process::CommandArgs& a, fmt::Formatter& f);
};
}  // namespace vrel
