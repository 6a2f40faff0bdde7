#include "tests/support/panic.h"
#include "vrel/vrel.h"

#include <gtest/gtest.h>

using namespace vrel;

namespace {

TEST(Slice, IndexingIsChecked) {
  int a[] = {1, 2, 3};
  SliceMut<int> m(a);
  m[0] = 7;
  Slice<int> s = m;
  EXPECT_EQ(s[0], 7);
  EXPECT_EQ(s.len(), 3u);
  VREL_EXPECT_PANIC((void)s[5], "index out of bounds: the len is 3 but the index is 5");
  VREL_EXPECT_PANIC((void)m[3], "index out of bounds: the len is 3 but the index is 3");
}

TEST(Slice, EqualityAndViews) {
  const u8 a[] = {1, 2, 3};
  const u8 b[] = {1, 2, 3};
  EXPECT_TRUE(Slice<u8>(a) == Slice<u8>(b));
  EXPECT_FALSE(Slice<u8>(a) == Slice<u8>(b).slice_unchecked(0, 2));
  Str s = "héllo";
  EXPECT_EQ(s.len(), 6u);
  EXPECT_EQ(s.as_bytes().len(), 6u);
  EXPECT_EQ(s.as_bytes()[1], 0xC3);
  EXPECT_TRUE(Str("abc") < Str("abd"));
  EXPECT_TRUE(Str("ab") < Str("abc"));
  EXPECT_TRUE(Str() == Str(""));
}

}  // namespace

namespace {
// Indexing panics unwind like any other panic: a catch point above takes them.
TEST(Slice, OutOfBoundsIndexIsCaught) {
  int a[] = {1, 2, 3};
  Slice<int> s(a);
  VREL_EXPECT_PANIC_CAUGHT((void)s[7], "index out of bounds: the len is 3 but the index is 7");
  SliceMut<int> m(a);
  VREL_EXPECT_PANIC_CAUGHT((void)m[3], "index out of bounds: the len is 3 but the index is 3");
  Vec<int> v = {1};
  VREL_EXPECT_PANIC_CAUGHT((void)v[1], "index out of bounds: the len is 1 but the index is 1");
  const Vec<int>& cv = v;
  VREL_EXPECT_PANIC_CAUGHT((void)cv[2], "index out of bounds: the len is 1 but the index is 2");
}
}  // namespace
