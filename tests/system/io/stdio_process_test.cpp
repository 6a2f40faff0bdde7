// The standard streams in real processes (tests/programs/stdio_child.cpp): closed and broken
// descriptors, the shutdown flush and what comes after it, many threads on one stream,
// reentrant printing, capture on one thread, standard input from a pipe, the debug helper.
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using vrel_test::Outcome;
using vrel_test::run_program;
using vrel_test::Spawn;

namespace {

Outcome child(const std::string& mode, const Spawn& how = {}) { return run_program("stdio_child", mode, how); }

// getline drops the newline and also returns a last line that has none, so the result can't show
// whether the text ended in a newline. A caller that cares must look at the text itself.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

TEST(StdioProcess, ClosedStdoutSucceedsSilently) {
  Outcome o = child("closed");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.err, "closed: done\n");
}

TEST(StdioProcess, BrokenPipePanicsWithTheError) {
  Spawn how;
  // With the reading end already closed, the child's write to descriptor 1 fails with EPIPE. That
  // has to surface as a panic, unlike a closed descriptor, which passes silently.
  how.dead_stdout = true;
  Outcome o = child("broken", how);
  EXPECT_TRUE(o.exited_with(101)) << o;
  // Built from strerror and the number of EPIPE so that it follows the host's own wording. The
  // search below stops after "', ", which leaves the panic's source position open.
  const std::string text = std::string("failed printing to stdout: ") + std::strerror(EPIPE) + " (os error " +
                           std::to_string(EPIPE) + ")";
  EXPECT_NE(o.err.find("thread 'main' panicked at '" + text + "', "), std::string::npos) << o;
  EXPECT_EQ(o.err.find("not reached"), std::string::npos) << o;
}

// What the shutdown does with a partial line, and how output behaves once it has run.
TEST(StdioProcess, ShutdownFlushAndAfter) {
  struct Case {
    const char* mode;
    int code;
    const char* out;
  } cases[] = {
      {"partial_exit", 3, "no newline, then exit"},
      {"partial_return", 0, "no newline, then return"},
      {"after_shutdown", 0, "before|from a later hook|"},
      {"first_use_after_shutdown", 0, "first use at C exit"},
  };
  for (const Case& c : cases) {
    Outcome o = child(c.mode);
    EXPECT_TRUE(o.exited_with(c.code)) << c.mode << "\n" << o;
    // Compared in full, so a newline added by the shutdown, or a text flushed twice, would fail
    // here as surely as a lost one.
    EXPECT_EQ(o.out, c.out) << c.mode;
    EXPECT_EQ(o.err, "") << c.mode;
  }
}

TEST(StdioProcess, ShutdownNeverWaitsForAHeldLock) {
  Outcome o = child("held_at_exit");
  // A shutdown that waited for the held lock would hang the child, so reaching exit code 4 is
  // itself the main check.
  EXPECT_TRUE(o.exited_with(4)) << o;
  EXPECT_EQ(o.out, "");
}

TEST(StdioProcess, ThreadsNeverTearLines) {
  Outcome o = child("threads");
  // Prints standard error alone on failure, because the output runs to 80000 lines.
  ASSERT_TRUE(o.exited_with(0)) << o.err;
  // regex_match must cover the whole line: one digit for the thread, exactly five for the line
  // number and thirty dots. A piece of another thread's line in the middle, or a missing tail,
  // breaks the match.
  const std::regex line(R"(thread (\d) line (\d{5}) \.{30})");
  std::map<int, int> next;
  size_t count = 0;
  for (const std::string& l : lines_of(o.out)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << "torn line: " << l;
    const int t = std::stoi(m[1]), i = std::stoi(m[2]);
    // A new map entry starts at 0, so each thread's numbers must run 0, 1, 2 with no gap or
    // repeat. Lines of different threads may interleave freely.
    ASSERT_EQ(i, next[t]++) << "thread " << t << " out of order";
    ++count;
  }
  // The order check can't notice a thread whose last lines are missing; the total does.
  EXPECT_EQ(count, 80000u);
  EXPECT_EQ(o.out.back(), '\n');
}

TEST(StdioProcess, PrintingWhileHoldingTheLock) {
  Outcome o = child("reentrant");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.out, "ab\nc\nouter inner\nshown end\ninner\n");
  EXPECT_EQ(o.err, "to stderr shown\n");
}

TEST(StdioProcess, CaptureOnOneThreadLeavesTheOthersAlone) {
  Outcome o = child("capture");
  EXPECT_TRUE(o.exited_with(0)) << o;
  std::vector<std::string> out = lines_of(o.out);
  ASSERT_EQ(out.size(), 3u) << o;
  // The first two lines may come in either order, so they are compared as a set. The size
  // assertion above must come first, since this line and the next index up to the third element.
  EXPECT_EQ(std::set<std::string>(out.begin(), out.begin() + 2), (std::set<std::string>{"main thread", "inner"}));
  EXPECT_EQ(out[2], "after join");
  EXPECT_EQ(o.err, "buffer=[captured 1\ncaptured 2\ncaptured shown\n]\n");
}

TEST(StdioProcess, StandardInput) {
  Outcome o = child("stdin");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.out, "[econd]\n[third]\n");
  EXPECT_EQ(o.err, "");
  o = child("stdin_closed");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.err, "");
}

TEST(StdioProcess, StderrIsUnbuffered) {
  Outcome o = child("stderr");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.err, "unbuffered");
}

TEST(StdioProcess, DebugHelper) {
  Outcome o = child("dbg");
  EXPECT_TRUE(o.exited_with(0)) << o;
  // The directory, line and column are left open, so editing or moving the child program doesn't
  // break the match.
  const std::string at = R"(\[[^\]]*stdio_child\.cpp:\d+:\d+\] )";
  const std::regex expected(at + "x = 20\n" + at + "x \\+ 1 = 21\n" + at + R"(String::from\("text"\) = "text"
)" + at + R"(v = \[
    1,
    2,
\]
)");
  EXPECT_TRUE(std::regex_match(o.err, expected)) << o.err;
}

}  // namespace
