// The vector byte searches, each width on its own and through the public entry, at every
// alignment and for every position of the byte.
#include "vrel/core/slice/internal/byte_search.h"
#include "vrel/core/slice/memchr.h"
#include "vrel/core/std_detect/detect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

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

// Each search the processor can run, by name, with the public entry first.
struct Search {
  const char* name;
  Option<usize> (*fw)(u8, const u8*, usize) noexcept;
  Option<usize> (*bw)(u8, const u8*, usize) noexcept;
};
Option<usize> public_fw(u8 x, const u8* p, usize n) noexcept { return slice::memchr(x, Slice<u8>(p, n)); }
Option<usize> public_bw(u8 x, const u8* p, usize n) noexcept { return slice::memrchr(x, Slice<u8>(p, n)); }
std::vector<Search> searches() {
  std::vector<Search> v = {{"public", &public_fw, &public_bw},
                           {"sse2", &slice_internal::memchr_sse2, &slice_internal::memrchr_sse2}};
  if (std_detect::is_x86_feature_detected(std_detect::Feature::avx2))
    v.push_back({"avx2", &slice_internal::memchr_avx2, &slice_internal::memrchr_avx2});
  return v;
}

// Lengths past two unrolled steps of the widest search, so every head, loop and tail layout
// meets every byte position.
TEST(Memchr, EveryStartLengthAndPosition) {
  alignas(32) static u8 buf[32 + 300 + 32];
  for (const Search& f : searches())
    for (usize start = 0; start < 32; ++start)
      for (usize len = 0; len <= 300; len += (len < 80 ? 1 : 7)) {
        std::memset(buf, 0, sizeof buf);
        // Matches just outside the text must not be found.
        buf[start + len] = 7;
        if (start > 0) buf[start - 1] = 7;
        const u8* s = buf + start;
        ASSERT_TRUE(f.fw(7, s, len).is_none()) << f.name << " " << start << " " << len;
        ASSERT_TRUE(f.bw(7, s, len).is_none()) << f.name << " " << start << " " << len;
        for (usize at = 0; at < len; ++at) {
          buf[start + at] = 7;
          ASSERT_EQ(f.fw(7, s, len), Option<usize>(at)) << f.name << " " << start << " " << len;
          ASSERT_EQ(f.bw(7, s, len), Option<usize>(at)) << f.name << " " << start << " " << len;
          buf[start + at] = 0;
        }
      }
  EXPECT_TRUE(slice::memchr(0, Slice<u8>()).is_none());
  EXPECT_TRUE(slice::memrchr(0, Slice<u8>()).is_none());
}

// Several equal bytes: the first and the last win, including ones in the unaligned head and
// tail, and bytes that differ from the target only in their top bit are no match.
TEST(Memchr, FirstAndLastOfMany) {
  std::mt19937 rng(3);
  alignas(32) static u8 buf[1100];
  for (const Search& f : searches())
    for (int iter = 0; iter < 3000; ++iter) {
      const usize start = rng() % 32, len = rng() % 1000;
      for (usize i = 0; i < len; ++i) buf[start + i] = static_cast<u8>(0x80 | (rng() % 4 == 0 ? 0x01 : 0x81));
      const u8 x = (iter & 1) ? 0x01 : 0x81;
      for (int k = rng() % 4; k > 0 && len > 0; --k) buf[start + rng() % len] = x;
      ASSERT_EQ(f.fw(x, buf + start, len), naive_fw(x, buf + start, len)) << f.name;
      ASSERT_EQ(f.bw(x, buf + start, len), naive_bw(x, buf + start, len)) << f.name;
    }
}

}  // namespace
