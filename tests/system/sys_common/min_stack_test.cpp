// What a value of VREL_MIN_STACK asks for. (Reading it once per process, and a value that is
// not UTF-8, are checked by running a program: tests/system/thread/process_test.cpp.)
#include "vrel/system/sys_common/min_stack.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;
using sys_common::sys_common_internal::DEFAULT_MIN_STACK;
using sys_common::sys_common_internal::parse_min_stack;

namespace {


TEST(MinStack, ParsesAnUnsignedDecimalOrFallsBackTo2MiB) {
  EXPECT_EQ(DEFAULT_MIN_STACK, 2u * 1024 * 1024);
  EXPECT_EQ(parse_min_stack(None), DEFAULT_MIN_STACK);
  struct Case {
    std::string text;
    usize expect;
  } cases[] = {
      {"65536", 65536},
      {"0", 0},
      {"+4096", 4096},
      {"18446744073709551615", 18446744073709551615u},
      {"64k", DEFAULT_MIN_STACK},
      {"", DEFAULT_MIN_STACK},
      {" 65536", DEFAULT_MIN_STACK},
      {"-1", DEFAULT_MIN_STACK},
      {"18446744073709551616", DEFAULT_MIN_STACK},  // does not fit
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_min_stack(Str::from_utf8_unchecked(reinterpret_cast<const u8*>(c.text.data()), c.text.size())),
              c.expect)
        << c.text;
}

}  // namespace
