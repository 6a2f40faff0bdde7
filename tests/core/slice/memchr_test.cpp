// The word-at-a-time byte search, at every alignment and for every position of the byte.
#include "vrel/core/slice/memchr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace vrel;

namespace {

Option<usize> naive_fw(u8 x, const u8* p, usize n) {
  for (usize i = 0; i < n; ++i)
    if (p[i] == x) return i;
  return None;
}
Option<usize> naive_bw(u8 x, const u8* p, usize n) {
  for (usize i = n; i > 0; --i)
    if (p[i - 1] == x) return i - 1;
  return None;
}

TEST(Memchr, EveryStartLengthAndPosition) {
  alignas(16) u8 buf[96];
  for (usize start = 0; start < 16; ++start)
    for (usize len = 0; len <= 64; ++len) {
      std::memset(buf, 0, sizeof buf);
      const Slice<u8> s(buf + start, len);
      EXPECT_TRUE(slice::memchr(7, s).is_none());
      EXPECT_TRUE(slice::memrchr(7, s).is_none());
      for (usize at = 0; at < len; ++at) {
        buf[start + at] = 7;
        ASSERT_EQ(slice::memchr(7, s), Option<usize>(at)) << start << " " << len;
        ASSERT_EQ(slice::memrchr(7, s), Option<usize>(at)) << start << " " << len;
        buf[start + at] = 0;
      }
    }
  EXPECT_TRUE(slice::memchr(0, Slice<u8>()).is_none());
  EXPECT_TRUE(slice::memrchr(0, Slice<u8>()).is_none());
}

// Several equal bytes: the first and the last win, including ones in the unaligned head, and
// bytes that differ from the target only in their top bit (which the zero-byte test could
// confuse) are no match.
TEST(Memchr, FirstAndLastOfMany) {
  std::mt19937 rng(3);
  alignas(16) u8 buf[300];
  for (int iter = 0; iter < 3000; ++iter) {
    const usize start = rng() % 16, len = rng() % 280;
    for (usize i = 0; i < len; ++i) buf[start + i] = static_cast<u8>(0x80 | (rng() % 4 == 0 ? 0x01 : 0x81));
    const u8 x = (iter & 1) ? 0x01 : 0x81;
    for (int k = rng() % 4; k > 0 && len > 0; --k) buf[start + rng() % len] = x;
    ASSERT_EQ(slice::memchr(x, Slice<u8>(buf + start, len)), naive_fw(x, buf + start, len));
    ASSERT_EQ(slice::memrchr(x, Slice<u8>(buf + start, len)), naive_bw(x, buf + start, len));
  }
}

}  // namespace
