// The exit-hook queue run in this process (this test program's only use of it).
#include "vrel/system/sys_common/at_exit.h"
#include "tests/support/panic.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;

namespace {

std::string g_log;

TEST(AtExit, PassesOrderAndTheEnd) {
  EXPECT_TRUE(sys_common::at_exit([] {
    g_log += "a ";
    // Runs in the next pass, after everything registered before it.
    EXPECT_TRUE(sys_common::at_exit([] { g_log += "c "; }));
  }));
  EXPECT_TRUE(sys_common::at_exit([] { g_log += "b "; }));
  sys_common::at_exit_imp::cleanup();
  EXPECT_EQ(g_log, "a b c ");

  // Over: refused and released unrun; a second run is an error.
  EXPECT_FALSE(sys_common::at_exit([] { g_log += "late "; }));
  EXPECT_EQ(g_log, "a b c ");
  VREL_EXPECT_PANIC_CAUGHT(sys_common::at_exit_imp::cleanup(), "assertion failed: queue != DONE");
}

}  // namespace
