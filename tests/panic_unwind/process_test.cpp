// What a program linked against libvrel.so sees: exit status, signals, what reaches its
// descriptors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  close(fd);
  return s;
}

Outcome run_child(const char* mode) {
  const std::string path = std::string(VREL_TEST_PROGRAMS_DIR) + "/unwind_child";
  int out[2], err[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(mode), nullptr};
  pid_t pid;
  EXPECT_EQ(posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  close(err[1]);
  Outcome o;
  o.out = drain(out[0]);  // (the child writes far less than a pipe holds)
  o.err = drain(err[0]);
  waitpid(pid, &o.status, 0);
  return o;
}

bool aborted(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT; }
bool exited_ok(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

TEST(UnwindProcess, PanicCrossesLibraryAndProgramFrames) {
  Outcome o = run_child("cross");
  EXPECT_TRUE(exited_ok(o.status)) << o.status << o.err;
  EXPECT_EQ(o.out, "before \ncaught 'raised below the formatting engine'; unwound: display program \n");
  EXPECT_EQ(o.err, "payload released\n");
}

TEST(UnwindProcess, NoCatchPointReturnsEndOfStack) {
  Outcome o = run_child("uncaught");
  EXPECT_TRUE(exited_ok(o.status)) << o.status << o.err;
  // The search phase found nothing, so not even the raising frame's guard has run yet; the
  // payload nobody took was released.
  EXPECT_EQ(o.out, "code 5 _URC_END_OF_STACK; unwound: ''\n");
  EXPECT_EQ(o.err, "payload released\n");
}

TEST(UnwindProcess, SwallowedPanicIsFatal) {
  Outcome o = run_child("swallow");
  EXPECT_TRUE(aborted(o.status)) << o.status;
  EXPECT_EQ(o.err, "caught by C++\npayload released\nfatal runtime error: Vrel panics must be rethrown\n");
}

TEST(UnwindProcess, ForeignExceptionAtCatchPointIsFatal) {
  Outcome o = run_child("foreign");
  EXPECT_TRUE(aborted(o.status)) << o.status;
  // Released through the unwinder (the C++ runtime destroys its object) before the process ends.
  EXPECT_EQ(o.err, "foreign released\nfatal runtime error: Vrel cannot catch foreign exceptions\n");
}

TEST(UnwindProcess, EntryPointsAreExported) {
  Outcome o = run_child("exports");
  EXPECT_TRUE(exited_ok(o.status)) << o.out;
}

}  // namespace
