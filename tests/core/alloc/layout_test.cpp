/*
 * Checks the size-and-alignment pair that describes a memory block: which pairs are accepted, how
 * padding and joined fields are computed, and how the values and their errors print. Expected
 * layouts are built with the unchecked constructor, so they don't depend on the validation under
 * test.
 */
#include "tests/support/sink.h"
#include "vrel/core/alloc/layout.h"

#include <gtest/gtest.h>

#include <limits>

using vrel::usize;
using vrel::alloc::AllocError;
using vrel::alloc::Layout;
using vrel::alloc::LayoutError;

namespace {

constexpr usize IMAX = static_cast<usize>(std::numeric_limits<vrel::isize>::max());

TEST(Layout, FromSizeAlign) {
  // Alignment must be a non-zero power of two, and the size rounded up to it must not exceed IMAX.
  // For alignment 8, IMAX - 7 is already a multiple and fits, while IMAX - 6 rounds up to IMAX + 1
  // and fails.
  struct Case {
    usize size, align;
    bool ok;
  } cases[] = {
      {0, 1, true},        {24, 8, true},           {1, 4096, true},       {IMAX, 1, true},
      {IMAX - 7, 8, true}, {IMAX - 6, 8, false},    {IMAX + 1, 1, false},  {8, 0, false},
      {8, 3, false},       {8, 24, false},          {0, usize{1} << 63, true},
  };
  for (const Case& c : cases) {
    auto r = Layout::from_size_align(c.size, c.align);
    EXPECT_EQ(r.is_ok(), c.ok) << c.size << " " << c.align;
    if (c.ok) {
      EXPECT_EQ(r.unwrap().size(), c.size);
      EXPECT_EQ(r.unwrap().align(), c.align);
    }
  }
  EXPECT_TRUE(Layout::array<vrel::u64>(usize{1} << 61).is_err());  // 2^64 bytes
  EXPECT_EQ(Layout::array<vrel::u32>(3).unwrap(), Layout::from_size_align_unchecked(12, 4));
}

TEST(Layout, Arithmetic) {
  Layout l = Layout::from_size_align_unchecked(13, 4);
  // 13 rounds up to 16 for alignment 8, whatever the layout's own alignment of 4.
  EXPECT_EQ(l.padding_needed_for(8), 3u);
  EXPECT_EQ(l.pad_to_align(), Layout::from_size_align_unchecked(16, 4));
  // The u64 can't start at byte 1, so 7 bytes of padding put it at 8; the joined size is 8 + 8.
  auto e = Layout::of<vrel::u8>().extend(Layout::of<vrel::u64>()).unwrap();
  EXPECT_EQ(e.offset, 8u);
  EXPECT_EQ(e.layout, Layout::from_size_align_unchecked(16, 8));
  EXPECT_TRUE(Layout::from_size_align_unchecked(IMAX, 1).extend(Layout::of<vrel::u64>()).is_err());
  // The placeholder address equals the alignment: non-null and aligned, but not to be read.
  EXPECT_EQ(Layout::of<vrel::u16>().dangling(), reinterpret_cast<vrel::u8*>(2));
}

TEST(Layout, Texts) {
  EXPECT_EQ(vrel_test::show<"{:?}">(Layout::from_size_align_unchecked(24, 8)), "Layout { size_: 24, align_: 8 }");
  EXPECT_EQ(vrel_test::show<"{}">(LayoutError{}), "invalid parameters to Layout::from_size_align");
  EXPECT_EQ(vrel_test::show<"{:?}">(LayoutError{}), "LayoutError { private: () }");
  EXPECT_EQ(vrel_test::show<"{}">(AllocError{}), "memory allocation failed");
  EXPECT_EQ(vrel_test::show<"{:?}">(AllocError{}), "AllocError");
  // Display texts honour padding like every error text.
  EXPECT_EQ(vrel_test::show<"[{:>26}]">(AllocError{}), "[  memory allocation failed]");
}

}  // namespace
