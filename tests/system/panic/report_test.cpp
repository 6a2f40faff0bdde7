// Panic reports and the ways a panic ends a program, seen from outside the process.
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using vrel_test::Outcome;

namespace {

Outcome panic_child(const std::string& mode, std::vector<std::string> env = {"VREL_BACKTRACE"}) {
  vrel_test::Spawn how;
  how.env = std::move(env);
  return vrel_test::run_program("panic_child", mode, how);
}

// "thread 'main' panicked at '<msg>', <this program's source>:<line>:<col>\n"
std::string report(const std::string& msg) {
  return "thread 'main' panicked at '" + msg + "', [^\n]*panic_child\\.cpp:[0-9]+:[0-9]+\n";
}
const std::string HINT = "note: run with `VREL_BACKTRACE=1` environment variable to display a backtrace\n";
// A backtrace in either format (their exact layouts are checked by the backtrace tests).
const std::string SHORT_BT =
    "stack backtrace:\n(?:(?:[ 0-9]{4}: |      |             at )[^\n]*\n)*"
    "note: Some details are omitted, run with `VREL_BACKTRACE=full` for a verbose backtrace\\.\n";
const std::string FULL_BT = "stack backtrace:\n(?:(?:[ 0-9]{4}: | {27}| {31}at )[^\n]*\n)*";

TEST(PanicReport, HintOnlyAfterTheFirstPanicAndOnlyWithBacktracesOff) {
  struct Case {
    const char* env;    // VREL_BACKTRACE, or null for unset
    const char* after;  // what follows the first report ("" for nothing)
  };
  // With backtraces on, each report is followed by its backtrace instead of the hint.
  const Case cases[] = {{nullptr, "hint"}, {"0", "hint"}, {"1", "short"},
                        {"full", "full"},  {"FULL", "short"}, {"", "short"}};
  for (const Case& c : cases) {
    Outcome o = panic_child("twice", {c.env == nullptr ? std::string("VREL_BACKTRACE") : std::string("VREL_BACKTRACE=") + c.env});
    SCOPED_TRACE(c.env == nullptr ? "unset" : c.env);
    EXPECT_TRUE(o.exited_with(101)) << o;
    EXPECT_EQ(o.out, "caught, not panicking\n");
    const std::string a = c.after;
    const std::string bt = a == "short" ? SHORT_BT : a == "full" ? FULL_BT : "";
    const std::string want = report("first") + (a == "hint" ? HINT : bt) + report("second") + bt;
    EXPECT_TRUE(std::regex_match(o.err, std::regex(want))) << o;
  }
}

TEST(PanicReport, OtherPayloadsShowAsBoxAny) {
  Outcome o = panic_child("box_any");
  EXPECT_TRUE(o.exited_with(101)) << o;
  EXPECT_TRUE(std::regex_match(o.err, std::regex(report("Box<Any>") + HINT))) << o;
}

TEST(PanicReport, ResumedPanicsPrintNothing) {
  Outcome o = panic_child("resume");
  EXPECT_TRUE(o.exited_with(101)) << o;
  // Only the first panic's report; resuming it runs no hook.
  EXPECT_TRUE(std::regex_match(o.err, std::regex(report("quiet") + HINT + "resuming\n"))) << o;
}

TEST(PanicAbort, PanicInADestructorDuringUnwinding) {
  Outcome o = panic_child("drop");
  EXPECT_TRUE(o.killed_by(SIGABRT)) << o;
  // The second report comes with a forced full backtrace, and no second hint.
  EXPECT_TRUE(std::regex_match(o.err, std::regex(report("first") + HINT + report("second") + FULL_BT +
                                                 "thread panicked while panicking\\. aborting\\.\n")))
      << o;
}

TEST(PanicAbort, HookThatPanicsEveryTime) {
  Outcome o = panic_child("hook_panics");
  EXPECT_TRUE(o.killed_by(SIGABRT)) << o;
  EXPECT_TRUE(std::regex_match(o.err, std::regex("hook: panicked at 'first', [^\n]*\n"
                                                 "hook: panicked at 'from the hook', [^\n]*\n"
                                                 "thread panicked while processing panic\\. aborting\\.\n")))
      << o;
}

TEST(PanicAbort, SetHookInsideAHookPanics) {
  Outcome o = panic_child("set_hook_in_hook");
  EXPECT_TRUE(o.killed_by(SIGABRT)) << o;
  EXPECT_TRUE(std::regex_match(o.err, std::regex("hook: panicked at 'first', [^\n]*\n"
                                                 "hook: panicked at 'cannot modify the panic hook from a "
                                                 "panicking thread', [^\n]*\n"
                                                 "thread panicked while processing panic\\. aborting\\.\n")))
      << o;
}

TEST(PanicAbort, NoCatchPointAtAll) {
  Outcome o = panic_child("no_runtime");
  EXPECT_TRUE(o.killed_by(SIGABRT)) << o;
  EXPECT_TRUE(std::regex_match(o.err, std::regex("thread '<unnamed>' panicked at 'nobody catches this', [^\n]*\n" +
                                                 HINT + "fatal runtime error: failed to initiate panic, error 5\n")))
      << o;
}

TEST(PanicEntryPoints, ExportedAndTheEndMarkerIsAFrame) {
  Outcome o = panic_child("exports");
  EXPECT_TRUE(o.exited_with(0)) << o;
  o = panic_child("marker");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.out, "marker on the stack\n");
}

}  // namespace
