// Threads in a program started through the runtime (tests/programs/thread_child): identities,
// a spawned thread's stack overflow, a spawned thread's panic, the default stack size.
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

namespace {

using vrel_test::Outcome;

// Each test runs the `thread_child` program with a mode argument and checks its exit status and
// exact output. A separate process is needed because one mode ends in an abort and another depends
// on the environment at start-up.
TEST(ThreadProcess, Identities) {
  Outcome o = vrel_test::run_program("thread_child", "identity");
  ASSERT_TRUE(o.exited_with(0)) << o;
  // The first line must match whole; the later ones are searched for with their surrounding
  // newlines, so a partial line cannot match.
  EXPECT_EQ(o.out.substr(0, o.out.find('\n')), "main 1 main");
  EXPECT_NE(o.out.find("\nspawned 2 worker\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\nforeign 3 - same\n"), std::string::npos) << o.out;
}

TEST(ThreadProcess, AnOverflowingThreadIsReportedByNameAndAborts) {
  vrel_test::Spawn how;
  // A sanitizer's own signal handlers could report the overflow first, so they are turned off
  // through the child's environment.
  how.env = vrel_test::no_sanitizer_signal_handlers();
  Outcome o = vrel_test::run_program("thread_child", std::string("overflow"), how);
  EXPECT_TRUE(o.killed_by(SIGABRT)) << o;
  EXPECT_EQ(o.err, "\nthread 'deep' has overflowed its stack\nfatal runtime error: stack overflow\n");
}

TEST(ThreadProcess, APanicInAThreadIsReportedAndTheProcessGoesOn) {
  Outcome o = vrel_test::run_program("thread_child", "panic");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.out, "joined a panic\n");
  // `rfind` with position 0 is a prefix test; the source location after the comma is left open.
  EXPECT_EQ(o.err.rfind("thread 'doomed' panicked at 'thread failed', ", 0), 0u) << o.err;
}

TEST(ThreadProcess, DefaultStackSizeIsReadOnce) {
  struct Case {
    std::string env;
    std::string expect;
  } cases[] = {
      {"VREL_MIN_STACK", "min_stack 2097152\nstack 2097152\n"},
      {"VREL_MIN_STACK=65536", "min_stack 65536\nstack 65536\n"},
      {"VREL_MIN_STACK=64k", "min_stack 2097152\nstack 2097152\n"},
      {"VREL_MIN_STACK=65536\xff", "min_stack 2097152\nstack 2097152\n"},  // not UTF-8
  };
  for (const Case& c : cases) {
    vrel_test::Spawn how;
    how.env = {c.env};
    Outcome o = vrel_test::run_program("thread_child", std::string("min_stack"), how);
    ASSERT_TRUE(o.exited_with(0)) << o;
    EXPECT_EQ(o.out, c.expect + c.expect) << c.env;  // the same after the change
  }
}

}  // namespace
