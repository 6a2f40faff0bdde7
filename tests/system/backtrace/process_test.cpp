// Process-level behaviour of symbolization: a panic escaping a resolve callback ends the
// process (the resolver's guard panics while the first panic unwinds), and warm lookups
// allocate nothing.
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(ResolveCallback, PanicEndsTheProcess) {
  vrel_test::Outcome o = vrel_test::run_program("symbolize_child");
  EXPECT_TRUE(o.killed_by(SIGABRT)) << o;
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("panicked at 'from the callback'"), std::string::npos) << o;
  EXPECT_NE(o.err.find("panicked at 'cannot panic during the backtrace function'"), std::string::npos) << o;
  EXPECT_NE(o.err.find("thread panicked while panicking. aborting."), std::string::npos) << o;
}

}  // namespace

namespace {

// Once an image's tables exist, lookups in it allocate nothing.
TEST(ResolveAllocations, WarmLookupsAllocateNothing) {
  vrel_test::Outcome o = vrel_test::run_program("symbolize_allocs");
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.out, "cold allocates, warm 0, same answers yes\n") << o;
}

}  // namespace
