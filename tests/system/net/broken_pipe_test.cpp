// A write to a closed TCP peer is a BrokenPipe error and never a SIGPIPE, on both the
// connecting and the accepting side; checked in a child process where SIGPIPE would kill.
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(TcpBrokenPipe, PlainAndVectoredWritesFailWithoutASignal) {
  for (const char* side : {"client", "server"}) {
    const vrel_test::Outcome o = vrel_test::run_program("net_broken_pipe", side);
    EXPECT_FALSE(o.killed_by(SIGPIPE)) << side << "\n" << o;
    EXPECT_TRUE(o.exited_with(0)) << side << "\n" << o;
    EXPECT_EQ(o.out, "plain: BrokenPipe\nvectored: BrokenPipe\n") << side;
  }
}

}  // namespace
