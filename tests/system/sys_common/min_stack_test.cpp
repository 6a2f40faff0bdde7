// What a value of VREL_MIN_STACK asks for. (Reading it once per process is checked by running
// a program: tests/system/thread/process_test.cpp.)
#include "vrel/system/sys_common/min_stack.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;
using sys_common::min_stack_internal::DEFAULT_MIN_STACK;
using sys_common::min_stack_internal::parse_min_stack;

namespace {

Option<Vec<u8>> bytes(const std::string& s) {
  return Vec<u8>::from_slice(Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size()));
}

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
      {"6553\xff", DEFAULT_MIN_STACK},              // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(parse_min_stack(bytes(c.text)), c.expect) << c.text;
}

}  // namespace
