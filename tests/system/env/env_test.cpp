// The environment: variables read, set and removed (with the panics for what the platform
// refuses), listings of the entries as they are, search paths, the working, home and
// temporary directories, the executable's path and the command line, the last two also in
// child processes started with arguments that are not UTF-8.
#include "tests/support/child.h"
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/support/temp_dir.h"
#include "vrel/system/env/env.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

using namespace vrel;
using vrel_test::show;

namespace {

OsStr os(const std::string& s) { return OsStr::from_bytes(Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size())); }
std::string bytes(OsStr s) { return vrel_test::str(s.as_bytes()); }
std::string os_error(int code) {
  char buf[256];
  return std::string(strerror_r(code, buf, sizeof buf)) + " (os error " + std::to_string(code) + ")";
}

// Restores a variable (through the C library, outside what is under test) when the test ends.
struct SavedVar {
  std::string name;
  bool had;
  std::string value;
  explicit SavedVar(const char* n) : name(n), had(getenv(n) != nullptr), value(had ? getenv(n) : "") {}
  ~SavedVar() {
    if (had) setenv(name.c_str(), value.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

TEST(Var, SetReadRemove) {
  env::set_var("VREL_ENV_T1", "value");
  EXPECT_EQ(bytes(*env::var_os("VREL_ENV_T1")), "value");
  EXPECT_EQ(vrel_test::str(env::var("VREL_ENV_T1").unwrap().as_str()), "value");
  EXPECT_STREQ(getenv("VREL_ENV_T1"), "value");  // the platform's own environment
  env::set_var("VREL_ENV_T1", "");                // empty is still set
  EXPECT_TRUE(env::var("VREL_ENV_T1").is_ok());
  env::remove_var("VREL_ENV_T1");
  env::remove_var("VREL_ENV_T1");  // removing what is not there is fine
  EXPECT_TRUE(env::var_os("VREL_ENV_T1").is_none());

  Result<String, env::VarError> missing = env::var("VREL_ENV_T1");
  ASSERT_TRUE(missing.is_err());
  EXPECT_EQ(missing.unwrap_err_unchecked().kind(), env::VarError::Kind::NotPresent);
  EXPECT_EQ(show<"{}">(missing.unwrap_err_unchecked()), "environment variable not found");
  EXPECT_EQ(show<"{:?}">(missing.unwrap_err_unchecked()), "NotPresent");

  // A value that is not UTF-8 is read whole by var_os and handed back by var.
  env::set_var("VREL_ENV_T2", os("a\xff"));
  EXPECT_EQ(bytes(*env::var_os("VREL_ENV_T2")), "a\xff");
  Result<String, env::VarError> bad = env::var("VREL_ENV_T2");
  ASSERT_TRUE(bad.is_err());
  EXPECT_EQ(show<"{}">(bad.unwrap_err_unchecked()), "environment variable was not valid unicode: \"a\\xFF\"");
  EXPECT_EQ(show<"{:?}">(bad.unwrap_err_unchecked()), "NotUnicode(\"a\\xFF\")");
  EXPECT_EQ(bytes(std::move(bad).unwrap_err().into_value()), "a\xff");
  env::remove_var("VREL_ENV_T2");

  // Nothing is cut short, however long.
  const std::string big(200000, 'x');
  env::set_var("VREL_ENV_T3", os(big));
  EXPECT_EQ(env::var_os("VREL_ENV_T3")->len(), big.size());
  env::remove_var("VREL_ENV_T3");
}

TEST(Var, RefusalsPanic) {
  const std::string einval = os_error(EINVAL);
  struct Case {
    std::string name, value;
    std::string message;
  };
  const Case sets[] = {
      {"A=B", "x", "failed to set environment variable `\"A=B\"` to `\"x\"`: " + einval},
      {"", "x", "failed to set environment variable `\"\"` to `\"x\"`: " + einval},
      {std::string("VREL_ENV_N\0B", 12), "x",
       "failed to set environment variable `\"VREL_ENV_N\\u{0}B\"` to `\"x\"`: data provided contains a nul byte"},
      {"VREL_ENV_N", std::string("x\0y", 3),
       "failed to set environment variable `\"VREL_ENV_N\"` to `\"x\\u{0}y\"`: data provided contains a nul byte"},
  };
  for (const Case& c : sets) {
    SCOPED_TRACE(c.message);
    VREL_EXPECT_PANIC_CAUGHT(env::set_var(os(c.name), os(c.value)), c.message);
  }
  // Never a shortened name or value instead.
  EXPECT_TRUE(env::var_os("VREL_ENV_N").is_none());
  EXPECT_EQ(getenv("A"), nullptr);

  VREL_EXPECT_PANIC_CAUGHT(env::remove_var("A=B"), "failed to remove environment variable `\"A=B\"`: " + einval);
  VREL_EXPECT_PANIC_CAUGHT(env::remove_var(os(std::string("P\0", 2))),
                           "failed to remove environment variable `\"P\\u{0}\"`: data provided contains a nul byte");
  VREL_EXPECT_PANIC_CAUGHT((void)env::var_os(os(std::string("HOME\0", 5))),
                           "failed to get environment variable `\"HOME\\u{0}\"`: data provided contains a nul byte");
  VREL_EXPECT_PANIC_CAUGHT((void)env::var(os(std::string("\0", 1))),
                           "failed to get environment variable `\"\\u{0}\"`: data provided contains a nul byte");
}

// The listings read the platform's array as it is, so this one is a fixture of its own.
class EnvironFixture : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = environ; }
  void TearDown() override { environ = saved_; }
  char** saved_ = nullptr;
};

TEST_F(EnvironFixture, ListingsTakeEntriesAsTheyAre) {
  char e0[] = "=x=1", e1[] = "noequals", e2[] = "", e3[] = "A=b", e4[] = "B==c", e5[] = "=", e6[] = "C=";
  char* fixture[] = {e0, e1, e2, e3, e4, e5, e6, nullptr};
  environ = fixture;
  std::vector<std::string> seen;
  env::VarsOs v = env::vars_os();
  environ = saved_;  // a snapshot: what follows reads the copy
  EXPECT_EQ(v.len(), 4u);
  EXPECT_EQ(show<"{:?}">(v), "VarsOs { .. }");
  for (auto [name, value] : v) seen.push_back(bytes(name) + "|" + bytes(value));
  EXPECT_EQ(seen, (std::vector<std::string>{"=x|1", "A|b", "B|=c", "C|"}));

  environ = nullptr;
  EXPECT_EQ(env::vars_os().len(), 0u);

  // As text: the entry that is not UTF-8 panics when it is reached, not before.
  char t0[] = "OK=1", t1[] = "BAD=\xff";
  char* text[] = {t0, t1, nullptr};
  environ = text;
  env::Vars vars = env::vars();
  environ = saved_;
  EXPECT_EQ(show<"{:?}">(vars), "Vars { .. }");
  EXPECT_EQ(vrel_test::str(vars.next()->second.as_str()), "1");
  VREL_EXPECT_PANIC_CAUGHT((void)vars.next(), "called `Result::unwrap()` on an `Err` value: \"\\xFF\"");
}

TEST(Var, ListingSeesWhatWasSet) {
  env::set_var("VREL_ENV_LISTED", os("v\xfe"));
  bool found = false;
  for (auto [name, value] : env::vars_os())
    if (name == OsStr("VREL_ENV_LISTED")) found = bytes(value) == "v\xfe";
  EXPECT_TRUE(found);
  env::remove_var("VREL_ENV_LISTED");
}

TEST(SearchPaths, SplitAndJoin) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a::b", {"a", "", "b"}}, {"", {""}}, {":", {"", ""}}, {":a:", {"", "a", ""}}, {"/bin:/usr/bin", {"/bin", "/usr/bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> fwd, back;
    for (PathBuf p : env::split_paths(os(c.text))) fwd.push_back(vrel_test::str(p.as_os_str().as_bytes()));
    env::SplitPaths s = env::split_paths(os(c.text));
    for (auto p = s.next_back(); p.is_some(); p = s.next_back())
      back.insert(back.begin(), vrel_test::str(p->as_os_str().as_bytes()));
    EXPECT_EQ(fwd, c.pieces);
    EXPECT_EQ(back, c.pieces);
    // And back again.
    Result<OsString, env::JoinPathsError> joined = env::join_paths(env::split_paths(os(c.text)));
    EXPECT_EQ(bytes(joined.unwrap()), c.text);
  }
  EXPECT_EQ(show<"{:?}">(env::split_paths("a")), "SplitPaths { .. }");

  EXPECT_EQ(bytes(env::join_paths({OsStr("/bin"), OsStr(""), OsStr("x\xff")}).unwrap()), "/bin::x\xff");
  EXPECT_EQ(bytes(env::join_paths(std::vector<PathBuf>{}).unwrap()), "");
  std::vector<Path> parts = {Path("a"), Path("b/c")};
  EXPECT_EQ(bytes(env::join_paths(parts).unwrap()), "a:b/c");
  Result<OsString, env::JoinPathsError> refused = env::join_paths({OsStr("ok"), OsStr("a:b")});
  ASSERT_TRUE(refused.is_err());
  EXPECT_EQ(show<"{}">(refused.unwrap_err_unchecked()), "path segment contains separator `:`");
  EXPECT_EQ(show<"{:?}">(refused.unwrap_err_unchecked()), "JoinPathsError { inner: JoinPathsError }");
}

TEST(Dirs, WorkingDirectoryDeeperThanTheFirstBuffer) {
  const PathBuf start = env::current_dir().unwrap();
  vrel_test::TempDir dir;
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), resolved), nullptr);  // the working directory is the physical path
  std::string deep = resolved;
  const std::string piece(100, 'd');
  while (deep.size() <= 700) {
    deep += "/" + piece;
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  ASSERT_TRUE(env::set_current_dir(os(deep)).is_ok());
  io::Result<PathBuf> cwd = env::current_dir();
  ASSERT_TRUE(cwd.is_ok());
  EXPECT_EQ(vrel_test::str(cwd.unwrap_unchecked().as_os_str().as_bytes()), deep);
  ASSERT_TRUE(env::set_current_dir(start).is_ok());
  EXPECT_TRUE(env::current_dir().unwrap() == start);

  io::Result<Unit> missing = env::set_current_dir(os(deep + "/missing"));
  ASSERT_TRUE(missing.is_err());
  EXPECT_EQ(missing.unwrap_err_unchecked().raw_os_error(), Option<i32>(ENOENT));
  io::Result<Unit> nul = env::set_current_dir(os(std::string("/\0tmp", 5)));
  ASSERT_TRUE(nul.is_err());
  EXPECT_EQ(nul.unwrap_err_unchecked().kind(), io::ErrorKind::InvalidInput);
  EXPECT_TRUE(env::current_dir().unwrap() == start);
}

TEST(Dirs, HomeAndTemporary) {
  SavedVar home("HOME"), tmp("TMPDIR");
  unsetenv("TMPDIR");
  EXPECT_EQ(bytes(env::temp_dir().as_os_str()), "/tmp");
  env::set_var("TMPDIR", "");
  EXPECT_EQ(bytes(env::temp_dir().as_os_str()), "");
  env::set_var("TMPDIR", "/var/tmp/x");
  EXPECT_EQ(bytes(env::temp_dir().as_os_str()), "/var/tmp/x");

  env::set_var("HOME", "");
  ASSERT_TRUE(env::home_dir().is_some());
  EXPECT_EQ(env::home_dir()->as_os_str().len(), 0u);
  env::set_var("HOME", os("/h\xff"));
  EXPECT_EQ(bytes(env::home_dir()->as_os_str()), "/h\xff");
  // Without HOME: the user database's entry for the real user.
  env::remove_var("HOME");
  struct passwd* pw = getpwuid(getuid());
  if (pw != nullptr) {
    ASSERT_TRUE(env::home_dir().is_some());
    EXPECT_EQ(bytes(env::home_dir()->as_os_str()), pw->pw_dir);
  } else {
    EXPECT_TRUE(env::home_dir().is_none());
  }
}

std::string exe_link() {
  std::string buf(8192, '\0');
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  return n < 0 ? "" : buf.substr(0, static_cast<size_t>(n));
}

TEST(Dirs, CurrentExe) {
  io::Result<PathBuf> exe = env::current_exe();
  ASSERT_TRUE(exe.is_ok());
  EXPECT_EQ(vrel_test::str(exe.unwrap_unchecked().as_os_str().as_bytes()), exe_link());
}

TEST(Args, InThisProcess) {
  // Not started through the runtime: read from the process's own records.
  const std::vector<std::string> want = ::testing::internal::GetArgvs();
  env::ArgsOs a = env::args_os();
  EXPECT_EQ(a.len(), want.size());
  std::vector<std::string> got;
  for (OsString s : a) got.push_back(bytes(s));
  EXPECT_EQ(got, want);

  // From both ends until they meet.
  env::ArgsOs both = env::args_os();
  std::vector<std::string> front, back;
  for (size_t i = 0; !both.is_empty(); ++i) {
    if (i % 2) back.insert(back.begin(), bytes(*both.next_back()));
    else front.push_back(bytes(*both.next()));
    EXPECT_EQ(both.len(), want.size() - front.size() - back.size());
  }
  EXPECT_TRUE(both.next().is_none() && both.next_back().is_none());
  front.insert(front.end(), back.begin(), back.end());
  EXPECT_EQ(front, want);
  env::Args text = env::args();
  EXPECT_EQ(text.len(), want.size());
  EXPECT_EQ(vrel_test::str(text.next_back()->as_str()), want.back());
  std::string shown = show<"{:?}">(env::args_os());
  EXPECT_EQ(shown.rfind("ArgsOs { inner: [\"", 0), 0u) << shown;
}

TEST(Args, ChildProcesses) {
  const std::string program = std::string(VREL_TEST_PROGRAMS_DIR) + "/env_args";
  // Started through the runtime, and not: the same command line either way, the argument that
  // is not UTF-8 and the empty last one included.
  for (const char* start : {"runtime", "plain"}) {
    SCOPED_TRACE(start);
    vrel_test::Outcome o = vrel_test::run_program("env_args", {start, "os", "a b", "\xff\xfe", ""});
    ASSERT_TRUE(o.exited_with(0)) << o;
    EXPECT_EQ(o.out, "len 6\n\"" + program + "\"\n\"" + start + "\"\n\"os\"\n\"a b\"\n\"\\xFF\\xFE\"\n\"\"\n");
  }
  // As text: the arguments before the bad one come out, then the panic, at that one only.
  vrel_test::Outcome t = vrel_test::run_program("env_args", {"runtime", "text", "ok", "\xff", "never"});
  EXPECT_TRUE(t.exited_with(101)) << t;
  EXPECT_EQ(t.out, "\"" + program + "\"\n\"runtime\"\n\"text\"\n\"ok\"\n");
  EXPECT_NE(t.err.find("called `Result::unwrap()` on an `Err` value: \"\\xFF\""), std::string::npos) << t;
}

}  // namespace
