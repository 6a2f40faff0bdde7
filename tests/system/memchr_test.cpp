// The system layer's byte search agrees with the core's, and accepts an empty null view.
#include "vrel/core/slice/memchr.h"
#include "vrel/system/memchr.h"

#include <gtest/gtest.h>

#include <random>

using namespace vrel;

namespace {

TEST(SystemMemchr, AgreesWithCore) {
  std::mt19937 rng(9);
  u8 buf[200];
  for (int iter = 0; iter < 2000; ++iter) {
    const usize start = rng() % 8, len = rng() % 190;
    for (usize i = 0; i < len; ++i) buf[start + i] = static_cast<u8>(rng() % 8);
    const Slice<u8> s(buf + start, len);
    const u8 x = static_cast<u8>(rng() % 9);
    ASSERT_EQ(memchr::memchr(x, s), slice::memchr(x, s));
    ASSERT_EQ(memchr::memrchr(x, s), slice::memrchr(x, s));
  }
  EXPECT_TRUE(memchr::memchr(0, Slice<u8>(nullptr, 0)).is_none());
  EXPECT_TRUE(memchr::memrchr(0, Slice<u8>(nullptr, 0)).is_none());
}

}  // namespace
