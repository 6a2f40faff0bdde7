/*
 * Checks the slice and text views: bounds-checked indexing, equality and ordering, and conversion
 * to and from standard containers. The views refer to the caller's storage, so writes through a
 * mutable view are read back through another view or the array itself. Indexing failures are
 * checked for their message, and again for being catchable, on slices and on `Vec`.
 */
#include "tests/support/panic.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <vector>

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
  // An index equal to the length is the first one out of range.
  VREL_EXPECT_PANIC((void)m[3], "index out of bounds: the len is 3 but the index is 3");
}

TEST(Slice, EqualityAndViews) {
  const u8 a[] = {1, 2, 3};
  const u8 b[] = {1, 2, 3};
  EXPECT_TRUE(Slice<u8>(a) == Slice<u8>(b));
  // The shared bytes agree, but lengths 3 and 2 differ, which alone makes the views unequal.
  EXPECT_FALSE(Slice<u8>(a) == Slice<u8>(b).slice_unchecked(0, 2));
  // In UTF-8 é takes two bytes, 0xC3 0xA9, so five characters give a length of 6 and byte 1 is the
  // lead byte.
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
TEST(Slice, ToAndFromStdSpan) {
  std::vector<int> v = {1, 2, 3};
  const Slice<int> from_vec = v;  // any contiguous range of the element type
  EXPECT_EQ(from_vec.data(), v.data());
  EXPECT_EQ(from_vec.len(), 3u);
  const std::span<const int> sp = from_vec;  // and back, as the standard views take ranges
  EXPECT_EQ(sp.data(), v.data());
  EXPECT_EQ(sp.size(), 3u);
  // Dropping the first element leaves {2, 3}, and a span of mutable elements still converts to a
  // read-only slice.
  const Slice<int> from_span = std::span<int>(v).subspan(1);
  EXPECT_EQ(from_span[0], 2);
  EXPECT_EQ(from_span.len(), 2u);
  std::array<u8, 2> a = {7, 8};
  SliceMut<u8> m = a;
  m[1] = 9;
  EXPECT_EQ(a[1], 9);
  std::span<u8> ms = m;
  ms[0] = 1;
  EXPECT_EQ(a[0], 1);
  EXPECT_TRUE(Slice<int>(std::span<const int>()).is_empty());
  // Only ranges of exactly the element type convert, and a const range gives no exclusive view.
  static_assert(!std::is_constructible_v<Slice<int>, const std::vector<long>&>);
  static_assert(!std::is_constructible_v<SliceMut<int>, const std::vector<int>&>);
  static_assert(std::is_constructible_v<Slice<int>, const std::vector<int>&>);
}

}  // namespace
