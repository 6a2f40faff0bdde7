// The platform part of a command: the argument list and its pointer array kept in step, texts
// with NUL bytes, the streams' settings made real (`setup_io`), the choice between the
// platform spawn call and fork, and `read2` over two pipes.
#include "tests/support/sink.h"
#include "vrel/system/io/copy.h"
#include "vrel/system/sys/unix/process/command.h"
#include "vrel/system/sys/unix/process/pipe.h"
#include "vrel/system/sys/unix/process/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace vrel;
using namespace vrel::sys::unix::process;
using vrel_test::show;

namespace {

OsStr os(const std::string& s) { return OsStr::from_bytes(Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size())); }

std::vector<std::string> argv_of(const Command& c) {
  std::vector<std::string> out;
  char* const* p = c.argv();
  for (; *p != nullptr; ++p) out.emplace_back(*p);
  EXPECT_EQ(static_cast<size_t>(p - c.argv()), c.args().len());
  return out;
}

bool cloexec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

}  // namespace

TEST(PlatformCommand, ArgsAndArgvInStep) {
  Command c("/bin/prog");
  EXPECT_EQ(argv_of(c), (std::vector<std::string>{"/bin/prog"}));
  // Enough arguments that both lists grow several times.
  std::vector<std::string> want{"/bin/prog"};
  for (int i = 0; i < 40; ++i) {
    c.arg(os("arg" + std::to_string(i)));
    want.push_back("arg" + std::to_string(i));
  }
  EXPECT_EQ(argv_of(c), want);
  c.set_arg_0("zero");
  want[0] = "zero";
  EXPECT_EQ(argv_of(c), want);
  EXPECT_EQ(std::string(c.program().as_ptr()), "/bin/prog");
  EXPECT_FALSE(c.saw_nul());

  // A NUL anywhere: the placeholder in its place, and the command marked.
  Command n(os(std::string("a\0b", 3)));
  EXPECT_TRUE(n.saw_nul());
  EXPECT_EQ(std::string(n.program().as_ptr()), "<string-with-nul>");
  Command m("ok");
  m.cwd(os(std::string("d\0", 2)));
  EXPECT_TRUE(m.saw_nul());
  EXPECT_EQ(std::string(m.cwd()->as_ptr()), "<string-with-nul>");
  EXPECT_EQ(show<"{:?}">(m), "\"ok\"");
}

TEST(PlatformCommand, ChoosesBetweenSpawnAndFork) {
  static const u32 groups[] = {1};
  struct Case {
    const char* what;
    const char* program;
    void (*apply)(Command&);
    bool changed_path;
    bool spawn;
  } cases[] = {
      {"nothing special", "true", [](Command&) {}, false, true},
      {"changed PATH, program by path", "/bin/true", [](Command&) {}, true, true},
      {"changed PATH, program by name", "true", [](Command&) {}, true, false},
      {"uid", "/bin/true", [](Command& c) { c.set_uid(0); }, false, false},
      {"gid", "/bin/true", [](Command& c) { c.set_gid(0); }, false, false},
      {"groups", "/bin/true", [](Command& c) { c.set_groups(Slice<u32>(groups, 1)); }, false, false},
      {"working directory", "/bin/true", [](Command& c) { c.cwd("/"); }, false, false},
      {"pre-exec hook", "/bin/true",
       [](Command& c) { c.pre_exec(make_pre_exec_hook([]() -> io::Result<Unit> { return Ok(); })); }, false, false},
  };
  for (const Case& k : cases) {
    Command c(os(k.program));
    k.apply(c);
    EXPECT_EQ(uses_posix_spawn(c, k.changed_path), k.spawn) << k.what;
  }
}

TEST(PlatformCommand, SetupIo) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  Command c("x");
  c.stdin(Stdio::fd(sys::unix::FileDesc::new_(p[0])));  // a number above 2: handed over as it is
  c.stdout(Stdio::make_pipe());
  // stderr unset: the default
  Command::Io io = c.setup_io(Stdio::Kind::Null, true).unwrap();
  EXPECT_EQ(io.theirs.stdin.kind(), ChildStdio::Kind::Explicit);
  EXPECT_EQ(io.theirs.stdin.fd(), Option<i32>(p[0]));
  EXPECT_TRUE(io.ours.stdin.is_none());
  // A pipe: the child writes, we read; both ends close-on-exec.
  ASSERT_EQ(io.theirs.stdout.kind(), ChildStdio::Kind::Owned);
  ASSERT_TRUE(io.ours.stdout.is_some());
  EXPECT_TRUE(cloexec(*io.theirs.stdout.fd()) && cloexec(io.ours.stdout->raw()));
  EXPECT_EQ(fcntl(*io.theirs.stdout.fd(), F_GETFL) & O_ACCMODE, O_WRONLY);
  EXPECT_EQ(fcntl(io.ours.stdout->raw(), F_GETFL) & O_ACCMODE, O_RDONLY);
  // Null: /dev/null write-only for an output stream, close-on-exec.
  ASSERT_EQ(io.theirs.stderr.kind(), ChildStdio::Kind::Owned);
  struct stat st, null_st;
  ASSERT_EQ(fstat(*io.theirs.stderr.fd(), &st), 0);
  ASSERT_EQ(stat("/dev/null", &null_st), 0);
  EXPECT_EQ(st.st_rdev, null_st.st_rdev);
  EXPECT_EQ(fcntl(*io.theirs.stderr.fd(), F_GETFL) & O_ACCMODE, O_WRONLY);
  EXPECT_TRUE(cloexec(*io.theirs.stderr.fd()));
  close(p[1]);

  // Standard input without a setting: the default only when allowed, else /dev/null read-only.
  Command d("x");
  Command::Io inherit = d.setup_io(Stdio::Kind::Inherit, true).unwrap();
  EXPECT_EQ(inherit.theirs.stdin.kind(), ChildStdio::Kind::Inherit);
  EXPECT_TRUE(inherit.theirs.stdin.fd().is_none());
  Command::Io piped = d.setup_io(Stdio::Kind::MakePipe, false).unwrap();
  EXPECT_TRUE(piped.ours.stdin.is_none());
  EXPECT_EQ(fcntl(*piped.theirs.stdin.fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_TRUE(piped.ours.stdout.is_some() && piped.ours.stderr.is_some());
}

TEST(PlatformCommand, StandardDescriptorsAreDuplicatedFirst) {
  // The parent's own 1 and 2 as the child's 2 and 1: each goes over as a new descriptor above
  // 2 for the same file, which the parent does not keep.
  {
    Command c("x");
    // (The settings own 1 and 2 and close them with the command: copies put them back after.)
    const int saved1 = fcntl(1, F_DUPFD_CLOEXEC, 10), saved2 = fcntl(2, F_DUPFD_CLOEXEC, 10);
    c.stdout(Stdio::fd(sys::unix::FileDesc::new_(2)));
    c.stderr(Stdio::fd(sys::unix::FileDesc::new_(1)));
    Command::Io io = c.setup_io(Stdio::Kind::Inherit, true).unwrap();
    for (const ChildStdio* s : {&io.theirs.stdout, &io.theirs.stderr}) {
      EXPECT_EQ(s->kind(), ChildStdio::Kind::Owned);
      EXPECT_GT(*s->fd(), 2);
      EXPECT_TRUE(cloexec(*s->fd()));
    }
    EXPECT_TRUE(io.ours.stdout.is_none() && io.ours.stderr.is_none());
    struct stat a, b;
    ASSERT_EQ(fstat(*io.theirs.stdout.fd(), &a), 0);
    ASSERT_EQ(fstat(saved2, &b), 0);
    EXPECT_TRUE(a.st_ino == b.st_ino && a.st_dev == b.st_dev);
    c = Command("y");  // closes 1 and 2
    dup2(saved1, 1);
    dup2(saved2, 2);
    close(saved1);
    close(saved2);
  }
}

TEST(PlatformCommand, CStringArray) {
  CStringArray a;
  EXPECT_EQ(a.as_ptr()[0], nullptr);
  for (int i = 0; i < 50; ++i) a.push(CString::new_(Str("K=v")).unwrap());
  EXPECT_EQ(a.len(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_STREQ(a.as_ptr()[i], "K=v");
  EXPECT_EQ(a.as_ptr()[50], nullptr);
}

TEST(Pipe, EndsAreCloseOnExecAndRead2DrainsBoth) {
  PipePair a = anon_pipe().unwrap();
  PipePair b = anon_pipe().unwrap();
  EXPECT_TRUE(cloexec(a.read.raw()) && cloexec(a.write.raw()));
  // One writer fills its pipe far past its buffer while the other writes little and ends
  // late: a reader that waited for either one first would never finish.
  constexpr size_t BIG = 4 << 20;
  std::thread writer([wa = std::move(a.write), wb = std::move(b.write)]() mutable {
    const std::string half(BIG / 2, 'x');
    const Slice<u8> h(reinterpret_cast<const u8*>(half.data()), half.size());
    io::io_internal::write_all_loop(wa, h).unwrap();
    io::io_internal::write_all_loop(wb, Str("half").as_bytes()).unwrap();
    io::io_internal::write_all_loop(wa, h).unwrap();
    io::io_internal::write_all_loop(wb, Str(" done").as_bytes()).unwrap();
  });
  Vec<u8> va, vb;
  read2(std::move(a.read), va, std::move(b.read), vb).unwrap();
  writer.join();
  EXPECT_EQ(va.len(), BIG);
  EXPECT_EQ(vrel_test::str(vb.as_slice()), "half done");
}
