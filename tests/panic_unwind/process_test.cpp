// What a program linked against libvrel.so sees: exit status, signals, what reaches its
// descriptors.
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <string>

namespace {

using vrel_test::Outcome;

Outcome run_child(const char* mode) { return vrel_test::run_program("unwind_child", mode); }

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
