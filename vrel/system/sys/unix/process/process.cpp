#include "vrel/system/sys/unix/process/process.h"

#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/num/int_convert.h"
#include "vrel/core/panicking.h"
#include "vrel/system/sys/unix/compat/crt_externs.h"
#include "vrel/system/sys/unix/cvt.h"
#include "vrel/system/sys/unix/os.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vrel::sys::unix::process {

static_assert(sizeof(pid_t) == sizeof(i32), "Process keeps the identifier in 32 bits");
static_assert(sizeof(uid_t) == sizeof(u32) && sizeof(gid_t) == sizeof(u32), "identities are kept in 32 bits");

namespace {

constexpr u8 CLOEXEC_MSG_FOOTER[4] = {'N', 'O', 'E', 'X'};

VREL_COLD io::Error nul_in_data() {
  return io::Error::new_(io::ErrorKind::InvalidInput, "nul byte found in provided data");
}

VREL_COLD io::Error kill_exited() {
  return io::Error::new_(io::ErrorKind::InvalidInput, "invalid argument: can't kill an exited process");
}

// The platform spawn interface reports failure as its result, not through errno.
io::Result<Unit> cvt_nz(int r) noexcept {
  if (VREL_LIKELY(r == 0)) return Ok();
  return Err(io::Error::from_raw_os_error(r));
}

// The count handed to `setgroups`, checked while the parent can still panic.
i32 group_count(const Command& cmd, const Location& loc) {
  if (Option<Slice<u32>> g = cmd.groups()) return num::try_from<i32>(g->len()).unwrap(loc);
  return 0;
}

// ---- the child, after fork ------------------------------------------------------------------
//
// Everything below up to `execvp` runs in the child of a `fork` made by a process that may have
// other threads: any lock (the allocator's included) may have been held by one of them at the
// fork and will never be released here. So the child allocates nothing and takes no lock: the
// argument and environment arrays, the descriptors and the report buffer were all made before
// the fork, and apart from the caller's own hooks and the exec call only async-signal-safe
// functions are called. No destructor of the parent's objects runs here either: the child
// leaves through `_exit` or the exec.

// Puts `fd` in place as the child's descriptor `target`.
io::Result<Unit> put_in_place(Option<i32> fd, int target) noexcept {
  if (fd.is_none()) return Ok();
  // A descriptor that already has the number (a pipe made while the parent had `target`
  // closed) would be closed by the exec through its close-on-exec flag: clear the flag instead
  // of the `dup2`, which would leave it set.
  if (*fd == target) {
    VREL_TRY(cvt(::fcntl(target, F_SETFD, 0)));
    return Ok();
  }
  VREL_TRY(cvt_r([&] { return ::dup2(*fd, target); }));
  return Ok();
}

// A hook that panics must not unwind out of the child into the parent's own code (which the
// child has a copy of): its unwinding runs this guard's release, which ends the child.
struct AbortOnUnwind {
  bool armed = true;
  ~AbortOnUnwind() {
    if (armed) abort_internal();
  }
};

io::Result<Unit> run_hooks(Command& cmd) {
  AbortOnUnwind guard;
  for (PreExecHook& h : cmd.closures()) {
    io::Result<Unit> r = h.table()->call(h.data());
    if (r.is_err()) {
      guard.armed = false;
      return r;
    }
  }
  guard.armed = false;
  return Ok();
}

// The child's steps before the exec call, in order; the first failure ends them.
io::Result<Unit> prepare_child(Command& cmd, const ChildPipes& theirs, i32 ngroups) {
  VREL_TRY(put_in_place(theirs.stdin.fd(), STDIN_FILENO));
  VREL_TRY(put_in_place(theirs.stdout.fd(), STDOUT_FILENO));
  VREL_TRY(put_in_place(theirs.stderr.fd(), STDERR_FILENO));

  if (Option<Slice<u32>> groups = cmd.groups()) {
    VREL_TRY(cvt(::setgroups(static_cast<size_t>(ngroups), groups->data())));
  }
  if (Option<u32> gid = cmd.gid()) VREL_TRY(cvt(::setgid(*gid)));
  if (Option<u32> uid = cmd.uid()) {
    // Root keeps its supplementary groups across setuid: drop them unless some were asked for.
    if (::getuid() == 0 && cmd.groups().is_none()) VREL_TRY(cvt(::setgroups(0, nullptr)));
    VREL_TRY(cvt(::setuid(*uid)));
  }
  if (Option<CStr> dir = cmd.cwd()) VREL_TRY(cvt(::chdir(dir->as_ptr())));

  // The parent may block signals and ignore SIGPIPE (the runtime does); the program starts
  // with neither.
  sigset_t set;
  (void)::sigemptyset(&set);
  VREL_TRY(cvt_nz(::pthread_sigmask(SIG_SETMASK, &set, nullptr)));
  if (::signal(SIGPIPE, SIG_DFL) == SIG_ERR) return Err(io::Error::last_os_error());

  return run_hooks(cmd);
}

// Runs the child's steps and the exec call; returns only the error that stopped them.
io::Error do_exec(Command& cmd, const ChildPipes& theirs, const CStringArray* envp, i32 ngroups) {
  io::Result<Unit> r = prepare_child(cmd, theirs, ngroups);
  if (r.is_err()) return std::move(r).unwrap_err_unchecked();

  char*** const environ_ = _NSGetEnviron();
  char** const old = *environ_;
  // (execvp searches PATH of the environment in force, which is why a changed PATH needs this
  // path rather than the platform spawn call.)
  if (envp != nullptr) *environ_ = const_cast<char**>(envp->as_ptr());
  ::execvp(cmd.program().as_ptr(), cmd.argv());
  io::Error e = io::Error::last_os_error();
  *environ_ = old;
  return e;
}

[[noreturn]] void report_failed() noexcept {
  // The runtime's fatal-error report, written here directly: the formatting path above the
  // platform layer is not for a child after fork.
  static constexpr char MSG[] = "fatal runtime error: assertion failed: output.write(&bytes).is_ok()\n";
  (void)!::write(STDERR_FILENO, MSG, sizeof MSG - 1);
  abort_internal();
}

// The child's side: never returns.
[[noreturn]] void child_after_fork(Command& cmd, const ChildPipes& theirs, const CStringArray* envp, i32 ngroups,
                                   int report_read, int report_write) noexcept {
  (void)::close(report_read);
  io::Error err = do_exec(cmd, theirs, envp, ngroups);
  // The report carries a number only: an error of another form goes as EINVAL.
  const u32 code = static_cast<u32>(err.raw_os_error().unwrap_or(EINVAL));
  const u8 bytes[8] = {static_cast<u8>(code >> 24), static_cast<u8>(code >> 16), static_cast<u8>(code >> 8),
                       static_cast<u8>(code),       CLOEXEC_MSG_FOOTER[0],      CLOEXEC_MSG_FOOTER[1],
                       CLOEXEC_MSG_FOOTER[2],       CLOEXEC_MSG_FOOTER[3]};
  ssize_t n;
  do n = ::write(report_write, bytes, sizeof bytes);
  while (n == -1 && errno == EINTR);
  if (n == -1) report_failed();
  // No exit hooks: they belong to the parent.
  ::_exit(1);
}

// ---- the parent's side ----------------------------------------------------------------------

void reap(Process& p) {
  if (p.wait().is_err()) panicking::panic("wait() should either return Ok or panic", Location{});
}

[[noreturn]] VREL_COLD void validation_failed(const u8 (&bytes)[8]) {
  const Slice<u8> expected(CLOEXEC_MSG_FOOTER, 4);
  const Slice<u8> footer(bytes + 4, 4);
  const Slice<u8> all(bytes, 8);
  fmt::with_args<"assertion failed: `(left == right)`\n  left: `{:?}`,\n right: `{:?}`: Validation on the CLOEXEC pipe "
                 "failed: {:?}">([](const fmt::Arguments& a) { panicking::panic_fmt(a, Location{}); }, expected, footer,
                                 all);
  __builtin_unreachable();
}

[[noreturn]] VREL_COLD void pipe_failed(const io::Error& e) { VREL_PANIC("the CLOEXEC pipe failed: {:?}", e); }

// The platform spawn call, when it can do all that is asked; nothing when it cannot.
io::Result<Option<Process>> try_posix_spawn(const Command& cmd, const ChildPipes& theirs, const CStringArray* envp,
                                            bool env_changed_path) {
  if (!uses_posix_spawn(cmd, env_changed_path)) return Ok(None);

  struct FileActions {
    posix_spawn_file_actions_t v;
    bool live = false;
    ~FileActions() {
      if (live) (void)::posix_spawn_file_actions_destroy(&v);
    }
  } actions;
  struct Attrs {
    posix_spawnattr_t v;
    bool live = false;
    ~Attrs() {
      if (live) (void)::posix_spawnattr_destroy(&v);
    }
  } attrs;
  VREL_TRY(cvt_nz(::posix_spawnattr_init(&attrs.v)));
  attrs.live = true;
  VREL_TRY(cvt_nz(::posix_spawn_file_actions_init(&actions.v)));
  actions.live = true;

  const ChildStdio* streams[3] = {&theirs.stdin, &theirs.stdout, &theirs.stderr};
  for (int target = 0; target < 3; ++target)
    if (Option<i32> fd = streams[target]->fd())
      VREL_TRY(cvt_nz(::posix_spawn_file_actions_adddup2(&actions.v, *fd, target)));

  sigset_t set;
  (void)::sigemptyset(&set);
  VREL_TRY(cvt_nz(::posix_spawnattr_setsigmask(&attrs.v, &set)));
  (void)::sigaddset(&set, SIGPIPE);
  VREL_TRY(cvt_nz(::posix_spawnattr_setsigdefault(&attrs.v, &set)));
  VREL_TRY(cvt_nz(::posix_spawnattr_setflags(&attrs.v, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK))));

  pid_t pid = 0;
  {
    // The new process reads the environment while it starts: it must not change meanwhile.
    os::EnvLockGuard g = os::env_lock();
    char* const* env = envp != nullptr ? envp->as_ptr() : *_NSGetEnviron();
    VREL_TRY(cvt_nz(::posix_spawnp(&pid, cmd.program().as_ptr(), &actions.v, &attrs.v, cmd.argv(), env)));
  }
  return Ok(Option<Process>(Process(pid)));
}

io::Result<Process> fork_exec(Command& cmd, const ChildPipes& theirs, const CStringArray* envp) {
  const i32 ngroups = group_count(cmd, Location{});
  PipePair report = VREL_TRY(anon_pipe());

  pid_t pid;
  {
    os::EnvLockGuard g = os::env_lock();
    pid = ::fork();
    if (pid == 0) child_after_fork(cmd, theirs, envp, ngroups, report.read.raw(), report.write.raw());
    if (pid == -1) return Err(io::Error::last_os_error());
  }

  Process p(pid);
  // Ours closed, the child's copy is the only writer left: the read sees the end once the exec
  // closes it, or the report.
  { AnonPipe unused = std::move(report.write); }
  u8 bytes[8];
  for (;;) {
    io::Result<usize> r = report.read.read(SliceMut<u8>(bytes, sizeof bytes));
    if (VREL_LIKELY(r.is_ok())) {
      const usize n = r.unwrap_unchecked();
      if (VREL_LIKELY(n == 0)) return Ok(std::move(p));
      reap(p);
      if (n != 8) panicking::panic("short read on the CLOEXEC pipe", Location{});
      if (Slice<u8>(bytes + 4, 4) != Slice<u8>(CLOEXEC_MSG_FOOTER, 4)) validation_failed(bytes);
      const u32 code = (u32{bytes[0]} << 24) | (u32{bytes[1]} << 16) | (u32{bytes[2]} << 8) | u32{bytes[3]};
      return Err(io::Error::from_raw_os_error(static_cast<i32>(code)));
    }
    if (r.unwrap_err_unchecked().kind() == io::ErrorKind::Interrupted) continue;
    reap(p);
    pipe_failed(r.unwrap_err_unchecked());
  }
}

}  // namespace

// ---- Process --------------------------------------------------------------------------------

io::Result<Unit> Process::kill() {
  // Once reaped, the number may already name another process.
  if (status_.is_some()) return Err(kill_exited());
  VREL_TRY(cvt(::kill(pid_, SIGKILL)));
  return Ok();
}

io::Result<ExitStatus> Process::wait() {
  if (status_.is_some()) return Ok(*status_);
  int status = 0;
  VREL_TRY(cvt_r([&] { return ::waitpid(pid_, &status, 0); }));
  status_ = ExitStatus::from_raw(status);
  return Ok(*status_);
}

io::Result<Option<ExitStatus>> Process::try_wait() {
  if (status_.is_some()) return Ok(status_);
  int status = 0;
  const pid_t r = VREL_TRY(cvt(::waitpid(pid_, &status, WNOHANG)));
  if (r == 0) return Ok(Option<ExitStatus>());
  status_ = ExitStatus::from_raw(status);
  return Ok(status_);
}

// ---- spawn and exec -------------------------------------------------------------------------

bool uses_posix_spawn(const Command& cmd, bool env_changed_path) noexcept {
  return !(cmd.gid().is_some() || cmd.uid().is_some() || (env_changed_path && !cmd.program_is_path()) ||
           cmd.has_closures() || cmd.groups().is_some() || cmd.cwd().is_some());
}

io::Result<Spawned> spawn(Command& cmd, Stdio::Kind default_, bool needs_stdin, const CStringArray* envp,
                          bool env_changed_path) {
  if (VREL_UNLIKELY(cmd.saw_nul())) return Err(nul_in_data());
  // The child's descriptors (`io.theirs`) close here once it has them; on failure so do ours.
  Command::Io io = VREL_TRY(cmd.setup_io(default_, needs_stdin));
  Option<Process> spawned = VREL_TRY(try_posix_spawn(cmd, io.theirs, envp, env_changed_path));
  if (spawned.is_some()) return Ok(Spawned{std::move(*spawned), std::move(io.ours)});
  Process p = VREL_TRY(fork_exec(cmd, io.theirs, envp));
  return Ok(Spawned{std::move(p), std::move(io.ours)});
}

io::Error exec(Command& cmd, const CStringArray* envp) {
  if (VREL_UNLIKELY(cmd.saw_nul())) return nul_in_data();
  io::Result<Command::Io> io = cmd.setup_io(Stdio::Kind::Inherit, true);
  if (io.is_err()) return std::move(io).unwrap_err_unchecked();
  const i32 ngroups = group_count(cmd, Location{});
  os::EnvLockGuard g = os::env_lock();
  return do_exec(cmd, io.unwrap_unchecked().theirs, envp, ngroups);
}

u32 getpid() noexcept { return static_cast<u32>(::getpid()); }
u32 getppid() noexcept { return static_cast<u32>(::getppid()); }

}  // namespace vrel::sys::unix::process
