// Programs started through the runtime: exit codes, what reaches their descriptors, signals,
// the exit hooks.
#include "vrel/system/sys/unix/thread.h"
#include "tests/support/child.h"
#include "tests/support/stress.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using vrel_test::Outcome;
using vrel_test::run_program;

namespace {

Outcome rt_child(const std::string& mode, const vrel_test::Spawn& how = {}) { return run_program("rt_child", mode, how); }

TEST(Start, ExitCodes) {
  EXPECT_TRUE(rt_child("exit3").exited_with(3));
  // The machine-word result is sign-extended; the process status keeps its low 8 bits.
  Outcome o = rt_child("minus1");
  EXPECT_EQ(o.out, "-1\n");
  EXPECT_TRUE(o.exited_with(255)) << o;
}

TEST(Start, MainThreadIsNamedMainWithTheFirstId) {
  Outcome o = rt_child("identity");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.out, "1 main\nsame\n");
}

TEST(Start, RecordMadeBeforeStartUpBecomesTheMainThread) {
  // A static constructor caught a panic and kept `thread::current()` before start-up ran.
  Outcome o = run_program("rt_early", "identity");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.out, "1 main same guard caught\n");
  EXPECT_EQ(o.err.rfind("thread '<unnamed>' panicked at 'before start', ", 0), 0u) << o;

  // The guard it was given is the one the overflow handler checks.
  vrel_test::Spawn how;
  how.env = vrel_test::no_sanitizer_signal_handlers();
  o = run_program("rt_early", "overflow", how);
  EXPECT_TRUE(o.killed_by(SIGABRT)) << o;
  EXPECT_NE(o.err.find("\nthread 'main' has overflowed its stack\nfatal runtime error: stack overflow\n"),
            std::string::npos)
      << o;
}

TEST(Start, PanickingMainReportsFlushesAndExits101) {
  Outcome o = rt_child("panic");
  EXPECT_TRUE(o.exited_with(101)) << o;
  // Held back until shutdown: only the exit hooks write it.
  EXPECT_EQ(o.out, "written before the panic\n");
  EXPECT_TRUE(std::regex_match(o.err, std::regex("thread 'main' panicked at 'main failed with 7', "
                                                 ".*rt_child\\.cpp:[0-9]+:[0-9]+\n"
                                                 "note: run with `VREL_BACKTRACE=1` environment variable to "
                                                 "display a backtrace\n")))
      << o;
}

TEST(Start, ClosedStandardOutputIsReopenedOnDevNull) {
  vrel_test::Spawn how;
  how.close_stdout = true;
  Outcome o = rt_child("descriptors", how);
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.err, "fd1 /dev/null write 1\n");
}

TEST(Start, SignalSetUp) {
  Outcome o = rt_child("signals");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.out, "handlers altstack\nsigpipe ignored\n");

  // Handlers the program installed before start-up stay, and no alternate stack is made (the
  // sanitizer runtimes' own alternate stack is turned off for this).
  vrel_test::Spawn how;
  how.env = vrel_test::no_sanitizer_signal_handlers();
  o = rt_child("own_handlers", how);
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.out, "segv kept\nbus kept\nno altstack\n");
}

TEST(Start, WritingToAClosedPipeIsAnError) {
  Outcome o = rt_child("broken_pipe");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.out, "broken pipe\n");
}

TEST(Start, StackOverflowIsReportedAndAborts) {
  vrel_test::Spawn how;
  how.env = vrel_test::no_sanitizer_signal_handlers();
  Outcome o = rt_child("overflow", how);
  EXPECT_TRUE(o.killed_by(SIGABRT)) << o;
  EXPECT_EQ(o.err, "\nthread 'main' has overflowed its stack\nfatal runtime error: stack overflow\n");

  // A thread of its own, into the host's guard page below its stack; unnamed.
  o = rt_child("overflow_thread", how);
  EXPECT_TRUE(o.killed_by(SIGABRT)) << o;
  EXPECT_EQ(o.err, "\nthread '<unknown>' has overflowed its stack\nfatal runtime error: stack overflow\n");
}

TEST(Start, StackOverflowWithoutAStackLimit) {
  vrel_test::Spawn how;
  how.env = vrel_test::no_sanitizer_signal_handlers();
  // The host refuses to grow the stack (here: the address-space limit) above the guard: the
  // fault just below the stack's lowest page is the overflow.
  Outcome o = rt_child("unlimited:overflow_within_as", how);
  if (o.exited_with(77)) GTEST_SKIP() << "the stack limit cannot be lifted here";
  if (vrel_test::UNDER_SANITIZER) {
    // (The sanitizer runtime needs address space of its own to end the process, and the
    // exhausted stack took it all: only the report is ours to check.)
    EXPECT_EQ(o.err.rfind("\nthread 'main' has overflowed its stack\n", 0), 0u) << o;
  } else {
    EXPECT_TRUE(o.killed_by(SIGABRT)) << o;
    EXPECT_EQ(o.err, "\nthread 'main' has overflowed its stack\nfatal runtime error: stack overflow\n");
  }
  // Growth is bounded by a guard at a fixed distance below the top.
  o = rt_child("unlimited:guard_distance");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.out, std::to_string(vrel::sys::unix::thread::guard::UNLIMITED_STACK_RESERVE) + "\n");
}

TEST(Start, OtherFaultsKeepTheirSignal) {
  vrel_test::Spawn how;
  how.env = vrel_test::no_sanitizer_signal_handlers();
  Outcome o = rt_child("null", how);
  EXPECT_TRUE(o.killed_by(SIGSEGV)) << o;
  EXPECT_EQ(o.err, "");
}

TEST(Shutdown, ExitRunsTheHooksAbortDoesNot) {
  Outcome o = rt_child("exit");
  EXPECT_TRUE(o.exited_with(4)) << o;
  EXPECT_EQ(o.out, "flushed by exit\n");

  o = rt_child("abort");
  EXPECT_TRUE(o.killed_by(SIGABRT)) << o;
  EXPECT_EQ(o.out, "");
}

TEST(Shutdown, HooksRegisteredByHooksRunInTheNextPass) {
  Outcome o = rt_child("hooks_chain");
  EXPECT_TRUE(o.exited_with(0)) << o;
  std::string want = "pass 1 queued\nfirst-pass hook\nprobe released\n";
  for (int pass = 2; pass <= 9; ++pass) want += "pass " + std::to_string(pass) + " queued\n";
  want += "pass 10 refused\n";
  EXPECT_EQ(o.out, want);
}

}  // namespace
