// Commands run as real child processes: arguments and environment as the child sees them,
// streams (pipes, /dev/null, handed-over descriptors, a swap of output and error, pipelines),
// the programs that cannot start on both ways of starting them, statuses from exits and
// signals, waiting and killing, pre-exec hooks and the exec report's failures, identities,
// `exec`, and `output` of a child writing much to both streams.
#include "tests/support/child.h"
#include "tests/support/panic.h"
#include "tests/support/pattern.h"
#include "tests/support/sink.h"
#include "tests/support/temp_dir.h"
#include "vrel/system/process/command.h"
#include "vrel/system/process/exit_code.h"
#include "vrel/system/process/process.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace vrel;
using process::Child;
using process::Command;
using process::ExitStatus;
using process::Output;
using process::Stdio;
using vrel_test::show;

namespace {

std::string text(const Vec<u8>& v) { return vrel_test::str(v.as_slice()); }
OsStr os(const std::string& s) { return OsStr::from_bytes(Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size())); }
std::string prog(const char* name) { return std::string(VREL_TEST_PROGRAMS_DIR) + "/" + name; }

Command sh(const char* script) {
  Command c("/bin/sh");
  c.arg("-c").arg(os(script));
  return c;
}

// Every child of this process has been reaped.
bool no_child_left() {
  int s;
  return waitpid(-1, &s, WNOHANG) == -1 && errno == ECHILD;
}

size_t open_fds() {
  size_t n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n - 1;  // less the listing's own
}

// How a command is started: as asked, or sent down the fork path by a working directory.
enum class Way { Spawn, Fork };
const char* way_name(Way w) { return w == Way::Spawn ? "spawn" : "fork"; }
Command& by(Command& c, Way w) {
  if (w == Way::Fork) c.current_dir("/");
  EXPECT_EQ(sys::unix::process::uses_posix_spawn(c.as_inner(), c.env_changes().have_changed_path()), w == Way::Spawn);
  return c;
}

Output run(Command& c) { return c.output().unwrap(); }

}  // namespace

// ---- what the child gets ----------------------------------------------------------------------

TEST(Command, ArgumentsReachTheChildUnchanged) {
  for (Way w : {Way::Spawn, Way::Fork}) {
    Command c = sh("printf '[%s]' \"$0\" \"$@\"");
    c.arg("x").args({OsStr("two words"), OsStr(""), os("\xff\x01")});
    Output o = run(by(c, w));
    EXPECT_TRUE(o.status.success()) << way_name(w);
    EXPECT_EQ(text(o.stdout), "[x][two words][][\xff\x01]") << way_name(w);
    EXPECT_EQ(text(o.stderr), "");
  }
}

TEST(Command, Arg0IsTheNameTheProgramSees) {
  for (Way w : {Way::Spawn, Way::Fork}) {
    Command direct("/bin/sh");
    direct.arg0("my-name").arg("-c").arg("echo $0");
    EXPECT_EQ(text(run(by(direct, w)).stdout), "my-name\n") << way_name(w);
  }
}

TEST(Command, Environment) {
  setenv("VREL_PROC_INHERITED", "parent", 1);
  setenv("VREL_PROC_REMOVED", "parent", 1);
  for (Way w : {Way::Spawn, Way::Fork}) {
    Command c = sh("echo \"$VREL_PROC_INHERITED|${VREL_PROC_REMOVED-unset}|$VREL_PROC_SET\"");
    c.env("VREL_PROC_SET", "child").env_remove("VREL_PROC_REMOVED");
    EXPECT_EQ(text(run(by(c, w)).stdout), "parent|unset|child\n") << way_name(w);

    // Starting from nothing: only what the command sets (the shell adds PWD and the like of its
    // own, so only our names are checked).
    Command clean("/usr/bin/env");
    clean.env_clear().env("VREL_PROC_SET", "only");
    const std::string listed = text(run(by(clean, w)).stdout);
    EXPECT_EQ(listed, "VREL_PROC_SET=only\n") << way_name(w);
  }
  unsetenv("VREL_PROC_INHERITED");
  unsetenv("VREL_PROC_REMOVED");
}

TEST(Command, ChangedPathIsSearchedByTheChild) {
  // A program found only through the PATH the command gives its child: the platform spawn call
  // would search ours, so a changed PATH (or a cleared environment) takes the fork path.
  vrel_test::TempDir dir;
  const std::string script = dir.path() + "/vrel-test-found";
  {
    FILE* f = fopen(script.c_str(), "w");
    fputs("#!/bin/sh\necho found\n", f);
    fclose(f);
    chmod(script.c_str(), 0755);
  }
  Command changed("vrel-test-found");
  changed.env("PATH", os(dir.path()));
  EXPECT_FALSE(sys::unix::process::uses_posix_spawn(changed.as_inner(), changed.env_changes().have_changed_path()));
  EXPECT_EQ(text(run(changed).stdout), "found\n");

  Command cleared("vrel-test-found");
  cleared.env_clear().env("PATH", os(dir.path()));
  EXPECT_EQ(text(run(cleared).stdout), "found\n");

  // An environment cleared without a PATH: the fork path all the same.
  Command bare("sh");
  bare.env_clear();
  EXPECT_FALSE(sys::unix::process::uses_posix_spawn(bare.as_inner(), bare.env_changes().have_changed_path()));

  // Unchanged PATH: the platform spawn call, which does not know the directory.
  Command unchanged("vrel-test-found");
  EXPECT_TRUE(sys::unix::process::uses_posix_spawn(unchanged.as_inner(), false));
  io::Result<Output> r = unchanged.output();
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.unwrap_err_unchecked().raw_os_error(), Option<i32>(ENOENT));
}

TEST(Command, ChildStartsWithNoSignalBlockedAndSigpipeDefault) {
  // The parent blocks a signal and ignores SIGPIPE (as the runtime does); the child's program
  // must start with neither. cat reports its own masks, as the kernel keeps them.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old), 0);
  struct sigaction ignore = {}, saved = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &saved), 0);
  for (Way w : {Way::Spawn, Way::Fork}) {
    Command c("/bin/cat");
    c.arg("/proc/self/status");
    const std::string status = text(run(by(c, w)).stdout);
    auto mask = [&](const char* name) {
      const size_t at = status.find(std::string(name) + ":\t");
      return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + std::strlen(name) + 2), nullptr, 16);
    };
    EXPECT_EQ(mask("SigBlk"), 0u) << way_name(w);
    EXPECT_EQ(mask("SigIgn") & (1ull << (SIGPIPE - 1)), 0u) << way_name(w);
  }
  sigaction(SIGPIPE, &saved, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TEST(Command, WorkingDirectory) {
  vrel_test::TempDir dir;
  Command c("/bin/pwd");
  c.current_dir(Path(os(dir.path())));
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(text(run(c).stdout), std::string(real) + "\n");

  Command missing("/bin/pwd");
  missing.current_dir("/nonexistent/vrel-dir");
  io::Result<Child> r = missing.spawn();
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.unwrap_err_unchecked().kind(), io::ErrorKind::NotFound);
  EXPECT_EQ(r.unwrap_err_unchecked().raw_os_error(), Option<i32>(ENOENT));
  EXPECT_TRUE(no_child_left());
}

TEST(Command, Inspection) {
  Command c("/bin/echo");
  c.arg("a").arg("b").env("K", "v").env_remove("GONE").current_dir("/tmp");
  EXPECT_EQ(vrel_test::str(c.get_program().as_bytes()), "/bin/echo");
  std::vector<std::string> args;
  for (OsStr a : c.get_args()) args.push_back(vrel_test::str(a.as_bytes()));
  EXPECT_EQ(args, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(show<"{:?}">(c.get_args()), "[\"a\", \"b\"]");
  std::vector<std::string> envs;
  for (auto [k, v] : c.get_envs())
    envs.push_back(vrel_test::str(k.as_bytes()) + "=" + (v.is_some() ? vrel_test::str(v->as_bytes()) : "(removed)"));
  EXPECT_EQ(envs, (std::vector<std::string>{"GONE=(removed)", "K=v"}));
  ASSERT_TRUE(c.get_current_dir().is_some());
  EXPECT_EQ(vrel_test::str(c.get_current_dir()->as_os_str().as_bytes()), "/tmp");
  EXPECT_TRUE(Command("x").get_current_dir().is_none());
  EXPECT_EQ(Command("x").get_args().len(), 0u);
}

// ---- NUL bytes ------------------------------------------------------------------------------

TEST(Command, NulAnywhereFailsBeforeAnythingStarts) {
  const std::string nul("a\0b", 3);
  struct Case {
    const char* what;
    void (*apply)(Command&, OsStr);
  } cases[] = {
      {"argument", [](Command& c, OsStr s) { c.arg(s); }},
      {"argument zero", [](Command& c, OsStr s) { c.arg0(s); }},
      {"directory", [](Command& c, OsStr s) { c.current_dir(Path(s)); }},
      {"environment name", [](Command& c, OsStr s) { c.env(s, "v"); }},
      {"environment value", [](Command& c, OsStr s) { c.env("VREL_K", s); }},
  };
  for (const Case& k : cases) {
    Command c("/bin/true");
    k.apply(c, os(nul));
    for (int round = 0; round < 2; ++round) {
      io::Result<ExitStatus> r = round == 0 ? c.status() : c.output().map([](Output o) { return o.status; });
      ASSERT_TRUE(r.is_err()) << k.what;
      EXPECT_EQ(r.unwrap_err_unchecked().kind(), io::ErrorKind::InvalidInput) << k.what;
      EXPECT_EQ(show<"{}">(r.unwrap_err_unchecked()), "nul byte found in provided data") << k.what;
    }
    EXPECT_TRUE(no_child_left()) << k.what;
  }

  Command p(os(nul));
  EXPECT_EQ(p.spawn().unwrap_err().kind(), io::ErrorKind::InvalidInput);
  p.arg(os(nul));
  EXPECT_EQ(vrel_test::str(p.get_program().as_bytes()), "<string-with-nul>");
  EXPECT_EQ(show<"{:?}">(p), "\"<string-with-nul>\" \"<string-with-nul>\"");
  EXPECT_TRUE(p.spawn().is_err());
  EXPECT_TRUE(p.exec().kind() == io::ErrorKind::InvalidInput);
  EXPECT_TRUE(no_child_left());
}

// ---- programs that cannot start ------------------------------------------------------------

TEST(Command, ProgramsThatCannotStartOnBothPaths) {
  vrel_test::TempDir dir;
  const std::string not_exec = dir.path() + "/not-executable";
  close(open(not_exec.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  struct Case {
    std::string program;
    int errnum;
    io::ErrorKind kind;
  } cases[] = {
      {"/nonexistent/vrel-no-such-program", ENOENT, io::ErrorKind::NotFound},
      {"vrel-no-such-program-in-path", ENOENT, io::ErrorKind::NotFound},
      {not_exec, EACCES, io::ErrorKind::PermissionDenied},
  };
  const size_t fds_before = open_fds();
  for (const Case& k : cases) {
    for (Way w : {Way::Spawn, Way::Fork}) {
      Command c(os(k.program));
      c.stdin(Stdio::piped()).stdout(Stdio::piped()).stderr(Stdio::null());
      io::Result<Child> r = by(c, w).spawn();
      ASSERT_TRUE(r.is_err()) << k.program << " " << way_name(w);
      const io::Error& e = r.unwrap_err_unchecked();
      // Spawn path: posix_spawnp's own result; fork path: the child's errno from the report.
      EXPECT_TRUE(e.is_os()) << k.program << " " << way_name(w);
      EXPECT_EQ(e.raw_os_error(), Option<i32>(k.errnum)) << k.program << " " << way_name(w);
      EXPECT_EQ(e.kind(), k.kind) << k.program << " " << way_name(w);
    }
  }
  // The failed starts reaped their children and closed every pipe they made.
  EXPECT_TRUE(no_child_left());
  EXPECT_EQ(open_fds(), fds_before);
}

// ---- streams --------------------------------------------------------------------------------

TEST(Stdio, PipesBothWays) {
  for (Way w : {Way::Spawn, Way::Fork}) {
    Command c("/bin/cat");
    c.stdin(Stdio::piped()).stdout(Stdio::piped());
    Child child = by(c, w).spawn().unwrap();
    ASSERT_TRUE(child.stdin.is_some() && child.stdout.is_some());
    EXPECT_TRUE(child.stderr.is_none());
    child.stdin->write_all(Str("through cat\n").as_bytes()).unwrap();
    child.stdin = None;  // cat sees the end
    Vec<u8> got;
    child.stdout->read_to_end(got).unwrap();
    EXPECT_EQ(text(got), "through cat\n");
    EXPECT_TRUE(child.wait().unwrap().success());
  }
}

TEST(Stdio, OutputDefaultsAndExplicitSettings) {
  // `output`: standard input is /dev/null unless set, output and error are piped.
  Command c = sh("cat; echo out; echo err >&2; exit 3");
  Output o = run(c);
  EXPECT_EQ(text(o.stdout), "out\n");
  EXPECT_EQ(text(o.stderr), "err\n");
  EXPECT_EQ(o.status.code(), Option<i32>(3));

  // A piped standard input is closed before the output is read.
  Command cat("/bin/cat");
  cat.stdin(Stdio::piped());
  EXPECT_EQ(text(run(cat).stdout), "");

  // Null and inherit for the other two.
  Command quiet = sh("echo out; echo err >&2");
  quiet.stdout(Stdio::null()).stderr(Stdio::null());
  o = run(quiet);
  EXPECT_EQ(text(o.stdout), "");
  EXPECT_EQ(text(o.stderr), "");
  EXPECT_TRUE(o.status.success());
}

TEST(Stdio, HandedOverDescriptors) {
  vrel_test::TempDir dir;
  const std::string path = dir.path() + "/out.txt";
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 3);
  const int dup_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  {
    Command c = sh("echo to-file; echo to-file-too >&2");
    c.stdout(Stdio::from_raw_fd(fd)).stderr(Stdio::from(sys::unix::FileDesc::new_(dup_fd)));
    EXPECT_TRUE(c.status().unwrap().success());
  }
  // The command owned both descriptors and closed them with itself.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(fcntl(dup_fd, F_GETFD), -1);
  FILE* f = fopen(path.c_str(), "r");
  char buf[64] = {};
  EXPECT_GT(fread(buf, 1, sizeof buf - 1, f), 0u);
  fclose(f);
  EXPECT_STREQ(buf, "to-file\nto-file-too\n");

  VREL_EXPECT_PANIC_CAUGHT((void)Stdio::from_raw_fd(-1), "assertion failed: `(left != right)`\n  left: `-1`,\n right: `-1`");
}

TEST(Stdio, Pipeline) {
  for (Way w : {Way::Spawn, Way::Fork}) {
    Command first = sh("echo a; echo b");
    first.stdout(Stdio::piped());
    Child producer = by(first, w).spawn().unwrap();
    Command second("/usr/bin/sort");
    second.arg("-r").stdin(Stdio::from(std::move(*producer.stdout)));
    producer.stdout = None;
    EXPECT_EQ(text(run(by(second, w)).stdout), "b\na\n");
    EXPECT_TRUE(producer.wait().unwrap().success());
  }
}

TEST(Stdio, SwappedOutputAndError) {
  // The child's output goes to our error and its error to our output: the duplicate-first rule
  // keeps both right whichever `dup2` runs first.
  for (const char* how : {"spawn", "fork"}) {
    vrel_test::Outcome o = vrel_test::run_program("process_child", std::vector<std::string>{"swap", how});
    EXPECT_TRUE(o.exited_with(0)) << o;
    EXPECT_EQ(o.out, "err\n") << how;
    EXPECT_EQ(o.err, "out\n") << how;
  }
}

TEST(Stdio, PipeOntoAClosedStandardDescriptor) {
  // With descriptor 0 closed, the pipe for the child's input takes number 0 itself; the child
  // must still get it (a dup2 onto itself would leave it close-on-exec).
  for (const char* how : {"spawn", "fork"}) {
    vrel_test::Outcome o = vrel_test::run_program("process_child", std::vector<std::string>{"closed_stdin", how});
    EXPECT_TRUE(o.exited_with(0)) << o;
    EXPECT_EQ(o.out, "hello||exit code: 0") << how;
  }
}

TEST(Stdio, OutputOfMuchInterleavedDataOnBothStreams) {
  // 64 MiB to each stream, alternating: reading one pipe to its end before the other would
  // leave the child blocked on the full one.
  constexpr size_t MIB = 64;
  Command c(os(prog("process_child")));
  c.arg("interleave").arg(os(std::to_string(MIB)));
  Output o = run(c);
  EXPECT_TRUE(o.status.success());
  for (int s = 0; s < 2; ++s) {
    const Vec<u8>& got = s == 0 ? o.stdout : o.stderr;
    ASSERT_EQ(got.len(), MIB << 20) << s;
    vrel_test::Pattern p(static_cast<uint64_t>(s + 1));
    vrel_test::Checksum want, have;
    static unsigned char buf[1 << 16];
    for (size_t off = 0; off < got.len(); off += sizeof buf) {
      const size_t n = std::min(sizeof buf, got.len() - off);
      p.fill(buf, n);
      want.add(buf, n);
    }
    have.add(got.as_ptr(), got.len());
    EXPECT_EQ(have.value(), want.value()) << "stream " << s + 1;
  }
}

// ---- statuses, waiting, killing ------------------------------------------------------------

TEST(Child, StatusesFromExitsAndSignals) {
  ExitStatus ok = sh("exit 0").status().unwrap();
  EXPECT_TRUE(ok.success());
  EXPECT_EQ(ok.code(), Option<i32>(0));
  EXPECT_EQ(show<"{}">(ok), "exit code: 0");

  ExitStatus three = sh("exit 3").status().unwrap();
  EXPECT_FALSE(three.success());
  EXPECT_EQ(three.code(), Option<i32>(3));
  EXPECT_TRUE(three.signal().is_none());
  EXPECT_EQ(show<"{}">(three), "exit code: 3");

  ExitStatus killed = sh("kill -KILL $$").status().unwrap();
  EXPECT_FALSE(killed.success());
  EXPECT_TRUE(killed.code().is_none());
  EXPECT_EQ(killed.signal(), Option<i32>(SIGKILL));
  EXPECT_FALSE(killed.core_dumped());
  EXPECT_EQ(show<"{}">(killed), "signal: " + std::to_string(SIGKILL));

  Command aborter(os(prog("process_child")));
  aborter.arg("abort").stderr(Stdio::null());
  ExitStatus aborted = aborter.status().unwrap();
  EXPECT_EQ(aborted.signal(), Option<i32>(SIGABRT));
  EXPECT_TRUE(aborted.code().is_none());
  EXPECT_EQ(show<"{}">(aborted), "signal: " + std::to_string(SIGABRT));
}

TEST(Child, KillWaitAndTryWait) {
  Command c("/bin/cat");
  c.stdin(Stdio::piped());
  Child child = c.spawn().unwrap();
  EXPECT_GT(child.id(), 0u);
  // Running: nothing yet, and asking again changes nothing.
  EXPECT_TRUE(child.try_wait().unwrap().is_none());
  EXPECT_TRUE(child.try_wait().unwrap().is_none());
  child.kill().unwrap();
  ExitStatus s = child.wait().unwrap();
  EXPECT_EQ(s.signal(), Option<i32>(SIGKILL));
  // Recorded: the same status again, and no signal to a number that may be someone else's.
  EXPECT_EQ(child.wait().unwrap(), s);
  EXPECT_EQ(child.try_wait().unwrap(), Option<ExitStatus>(s));
  io::Result<Unit> again = child.kill();
  ASSERT_TRUE(again.is_err());
  EXPECT_EQ(again.unwrap_err_unchecked().kind(), io::ErrorKind::InvalidInput);
  EXPECT_EQ(show<"{}">(again.unwrap_err_unchecked()), "invalid argument: can't kill an exited process");
}

TEST(Child, TryWaitThenWait) {
  Command c("/bin/cat");
  c.stdin(Stdio::piped());
  Child child = c.spawn().unwrap();
  EXPECT_TRUE(child.try_wait().unwrap().is_none());
  // `wait` closes standard input itself, which is what lets cat end.
  EXPECT_TRUE(child.wait().unwrap().success());
  EXPECT_TRUE(child.stdin.is_none());
  Option<ExitStatus> later = child.try_wait().unwrap();
  ASSERT_TRUE(later.is_some());
  EXPECT_TRUE(later->success());
}

TEST(Child, StoppedAndContinuedStatuses) {
  // Real statuses in the host's own encoding, read back through from_raw.
  Command c("/bin/cat");
  c.stdin(Stdio::piped());
  Child child = c.spawn().unwrap();
  const pid_t pid = static_cast<pid_t>(child.id());
  int raw = 0;
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_EQ(waitpid(pid, &raw, WUNTRACED), pid);
  ExitStatus stopped = ExitStatus::from_raw(raw);
  EXPECT_EQ(stopped.stopped_signal(), Option<i32>(SIGSTOP));
  EXPECT_FALSE(stopped.continued());
  EXPECT_TRUE(stopped.code().is_none() && stopped.signal().is_none() && !stopped.success());
  EXPECT_EQ(show<"{}">(stopped), "stopped (not terminated) by signal: " + std::to_string(SIGSTOP));

  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_EQ(waitpid(pid, &raw, WCONTINUED), pid);
  ExitStatus continued = ExitStatus::from_raw(raw);
  EXPECT_TRUE(continued.continued());
  EXPECT_TRUE(continued.stopped_signal().is_none() && continued.code().is_none() && continued.signal().is_none());
  EXPECT_EQ(show<"{}">(continued), "continued (WIFCONTINUED)");
  EXPECT_EQ(continued.into_raw(), raw);

  EXPECT_TRUE(child.wait().unwrap().success());
}

TEST(ExitStatus, RawStatusesAndTheirTexts) {
  struct Case {
    int raw;
    Option<i32> code, signal;
    bool success, core;
    std::string display;
  } cases[] = {
      {W_EXITCODE(0, 0), i32{0}, None, true, false, "exit code: 0"},
      {W_EXITCODE(1, 0), i32{1}, None, false, false, "exit code: 1"},
      {W_EXITCODE(255, 0), i32{255}, None, false, false, "exit code: 255"},
      {W_EXITCODE(0, SIGKILL), None, i32{SIGKILL}, false, false, "signal: " + std::to_string(SIGKILL)},
      {W_EXITCODE(0, SIGABRT) | WCOREFLAG, None, i32{SIGABRT}, false, true, "signal: " + std::to_string(SIGABRT)},
  };
  for (const Case& k : cases) {
    ExitStatus s = ExitStatus::from_raw(k.raw);
    EXPECT_EQ(s.code(), k.code) << k.raw;
    EXPECT_EQ(s.signal(), k.signal) << k.raw;
    EXPECT_EQ(s.success(), k.success) << k.raw;
    EXPECT_EQ(s.core_dumped(), k.core) << k.raw;
    EXPECT_TRUE(s.stopped_signal().is_none() && !s.continued()) << k.raw;
    EXPECT_EQ(show<"{}">(s), k.display) << k.raw;
    EXPECT_EQ(s.into_raw(), k.raw);
  }
  EXPECT_EQ(show<"{:?}">(ExitStatus::from_raw(W_EXITCODE(1, 0))),
            "ExitStatus(ExitStatus(" + std::to_string(W_EXITCODE(1, 0)) + "))");
  EXPECT_EQ(show<"{:?}">(process::ExitCode::SUCCESS), "ExitCode(ExitCode(0))");
  EXPECT_EQ(show<"{:?}">(process::ExitCode::FAILURE), "ExitCode(ExitCode(1))");
  EXPECT_EQ(process::ExitCode::from(7).to_i32(), 7);
}

// ---- pre-exec hooks and the exec report ----------------------------------------------------

TEST(PreExec, HooksRunInOrderInTheChild) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  const int w = p[1];
  Command c("/bin/true");
  c.pre_exec([w]() -> io::Result<Unit> {
     (void)!write(w, "a", 1);
     return Ok();
   }).pre_exec([w]() -> io::Result<Unit> {
    (void)!write(w, "b", 1);
    return Ok();
  });
  EXPECT_TRUE(c.status().unwrap().success());
  close(w);
  EXPECT_EQ(vrel_test::read_all(p[0]), "ab");
}

TEST(PreExec, FailureIsSpawnsErrorAndLeavesNoZombie) {
  struct Case {
    const char* what;
    io::Error (*make)();
    int expected;
  } cases[] = {
      {"os error", [] { return io::Error::from_raw_os_error(EPERM); }, EPERM},
      {"os error ENOEXEC", [] { return io::Error::from_raw_os_error(ENOEXEC); }, ENOEXEC},
      // The report carries a number only.
      {"error without a number", [] { return io::Error(io::ErrorKind::Other); }, EINVAL},
  };
  for (const Case& k : cases) {
    bool later_ran = false;
    Command c("/bin/true");
    auto make = k.make;
    c.pre_exec([make]() -> io::Result<Unit> { return Err(make()); });
    c.pre_exec([&later_ran]() -> io::Result<Unit> {
      later_ran = true;  // (in the child's memory: the parent never sees it either way)
      _exit(99);
    });
    io::Result<Child> r = c.spawn();
    ASSERT_TRUE(r.is_err()) << k.what;
    EXPECT_EQ(r.unwrap_err_unchecked().raw_os_error(), Option<i32>(k.expected)) << k.what;
    EXPECT_TRUE(no_child_left()) << k.what;
    EXPECT_FALSE(later_ran);
  }
}

namespace {
// In a hook: the write end of the exec report, the only close-on-exec, write-only pipe the
// child has (the test keeps no other pipe open while it runs).
int find_report_fd() {
  for (int fd = 3; fd < 1024; ++fd) {
    struct stat st;
    const int fl = fcntl(fd, F_GETFL);
    if (fl == -1 || (fl & O_ACCMODE) != O_WRONLY || fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
    if (fcntl(fd, F_GETFD) & FD_CLOEXEC) return fd;
  }
  return -1;
}
}  // namespace

TEST(PreExec, ReportsThatAreNotReportsPanicAfterReaping) {
  struct Case {
    const char* bytes;
    size_t len;
    std::string message;
  } cases[] = {
      {"12345678", 8,
       "assertion failed: `(left == right)`\n  left: `[78, 79, 69, 88]`,\n right: `[53, 54, 55, 56]`: Validation on "
       "the CLOEXEC pipe failed: [49, 50, 51, 52, 53, 54, 55, 56]"},
      {"NOE", 3, "short read on the CLOEXEC pipe"},
  };
  for (const Case& k : cases) {
    Command c("/bin/true");
    const char* bytes = k.bytes;
    const size_t len = k.len;
    c.stdout(Stdio::null()).pre_exec([bytes, len]() -> io::Result<Unit> {
      const int fd = find_report_fd();
      if (fd >= 0) (void)!write(fd, bytes, len);
      _exit(0);
    });
    VREL_EXPECT_PANIC_CAUGHT((void)c.spawn(), k.message);
    EXPECT_TRUE(no_child_left()) << k.message;
  }
}

TEST(PreExec, APanickingHookEndsOnlyTheChild) {
  Command c("/bin/true");
  c.stderr(Stdio::null()).pre_exec([]() -> io::Result<Unit> { VREL_PANIC("hook failed"); });
  // The child never reached its program and never reported: it started, and died by SIGABRT
  // without running any of the parent's code.
  Child child = c.spawn().unwrap();
  EXPECT_EQ(child.wait().unwrap().signal(), Option<i32>(SIGABRT));
}

// ---- identities -----------------------------------------------------------------------------

TEST(Identity, UserGroupAndSupplementaryGroups) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to change identities";
  for (bool with_groups : {false, true}) {
    Command c = sh("echo $(id -u) $(id -g) $(id -G)");
    c.uid(65534).gid(65534);
    const u32 groups[] = {65534, 100};
    if (with_groups) c.groups(Slice<u32>(groups, 2));
    Output o = run(c);
    EXPECT_TRUE(o.status.success()) << text(o.stderr);
    // Without groups asked for, root's own supplementary groups are dropped.
    EXPECT_EQ(text(o.stdout), with_groups ? "65534 65534 65534 100\n" : "65534 65534 65534\n");
  }
  // Unprivileged, asking for root: the child's setuid fails and that is spawn's error.
  vrel_test::Outcome o = vrel_test::run_program("process_child", "setuid_denied");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.out, "EPERM\n");
}

// ---- exec -----------------------------------------------------------------------------------

TEST(Exec, ReplacesTheProcessOrReturnsTheError) {
  vrel_test::Outcome ok = vrel_test::run_program("process_child", std::vector<std::string>{"exec", "ok"});
  EXPECT_TRUE(ok.exited_with(7)) << ok;
  EXPECT_EQ(ok.out, "replaced 1\n");

  vrel_test::Spawn keep;
  keep.env = {"VREL_EXEC_KEEP=kept"};
  vrel_test::Outcome missing = vrel_test::run_program("process_child", std::vector<std::string>{"exec", "missing"}, keep);
  EXPECT_TRUE(missing.exited_with(0)) << missing;
  EXPECT_EQ(missing.out, "ENOENT kept clean\n");
}

// ---- the process itself ---------------------------------------------------------------------

TEST(Process, Identifiers) {
  EXPECT_EQ(process::id(), static_cast<u32>(getpid()));
  EXPECT_EQ(process::parent_id(), static_cast<u32>(getppid()));
}

// ---- Debug forms ----------------------------------------------------------------------------

TEST(Debug, Forms) {
  Command c = sh("echo 'hi'");
  EXPECT_EQ(show<"{:?}">(c), R"("/bin/sh" "-c" "echo \'hi\'")");
  c.arg0("sh");
  EXPECT_EQ(show<"{:?}">(c), R"(["/bin/sh"] "sh" "-c" "echo \'hi\'")");
  EXPECT_EQ(show<"{:?}">(Stdio::piped()), "Stdio { .. }");

  Command both = sh("printf 'out'; printf '\\377' >&2");
  both.stdin(Stdio::piped()).stdout(Stdio::piped()).stderr(Stdio::piped());
  Child child = both.spawn().unwrap();
  EXPECT_EQ(show<"{:?}">(child),
            "Child { stdin: Some(ChildStdin { .. }), stdout: Some(ChildStdout { .. }), stderr: Some(ChildStderr { .. }) }");
  child.stdin = None;
  Output o = std::move(child).wait_with_output().unwrap();
  EXPECT_EQ(show<"{:?}">(o), "Output { status: ExitStatus(ExitStatus(0)), stdout: \"out\", stderr: [255] }");
}
