#include "tests/alloc/support.h"

#include <gtest/gtest.h>

namespace {

// The program checks, call by call, what the containers ask of the global entry points.
TEST(EntryPoints, CallsMadeByTheContainers) {
  vrel_test::Outcome o = vrel_test::run_alloc_program("alloc_calls");
  EXPECT_EQ(o.exit_code(), 0) << o.out << o.err;
  EXPECT_EQ(o.out, "all calls as expected\n");
}

}  // namespace
