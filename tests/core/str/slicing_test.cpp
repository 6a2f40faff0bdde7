// Character boundaries, checked slicing and the slicing panics.
#include "tests/support/panic.h"
#include "vrel/core/str/ops.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;

namespace {

TEST(Str, CharBoundary) {
  const Str s = "h\u00e9llo";  // é at 1..3
  // The text is 6 bytes long. Offset 2 is inside the two-byte character, the end at 6 counts as a
  // boundary, and 7 and 8 lie beyond it.
  const bool want[] = {true, true, false, true, true, true, true, false, false};
  for (usize i = 0; i < 9; ++i) EXPECT_EQ(s.is_char_boundary(i), want[i]) << i;
  // An offset inside a character moves down to its start, and one past the end comes back to the
  // length.
  EXPECT_EQ(s.floor_char_boundary(2), 1u);
  EXPECT_EQ(s.floor_char_boundary(99), s.len());
}

TEST(Str, SlicingAndGet) {
  const Str s = "h\u00e9llo";
  EXPECT_TRUE(s.slice(1, 3) == "\u00e9");
  EXPECT_TRUE(s.slice_from(3) == "llo");
  EXPECT_TRUE(s.slice_to(3) == "h\u00e9");
  // The inclusive end names the last byte, not the last character's start: 2 is the second byte of
  // the accented letter, so this equals slice(0, 3).
  EXPECT_TRUE(s.slice_inclusive(0, 2) == "h\u00e9");
  EXPECT_TRUE(s.slice_to_inclusive(0) == "h");
  EXPECT_TRUE(s.split_at(3).first == "h\u00e9");
  EXPECT_TRUE(s.split_at(3).second == "llo");
  // An empty slice at the very end is allowed.
  EXPECT_TRUE(s.slice(6, 6).is_empty());
  EXPECT_TRUE(s.get(1, 3) == Option<Str>(Str("\u00e9")));
  // The get family answers none where slice would panic: here for a start inside a character, then
  // for a reversed range and an end past the text.
  EXPECT_TRUE(s.get(2, 4).is_none());
  EXPECT_TRUE(s.get(3, 1).is_none());
  EXPECT_TRUE(s.get(0, 7).is_none());
  EXPECT_TRUE(s.get_from(7).is_none());
  EXPECT_TRUE(s.get_to(2).is_none());
}

TEST(StrDeathTest, SliceErrorMessages) {
  const Str s = "h\u00e9llo";
  VREL_EXPECT_PANIC((void)s.slice(2, 4),
                    "byte index 2 is not a char boundary; it is inside '\u00e9' (bytes 1..3) of `h\u00e9llo`");
  VREL_EXPECT_PANIC((void)s.slice(1, 2),
                    "byte index 2 is not a char boundary; it is inside '\u00e9' (bytes 1..3) of `h\u00e9llo`");
  // Both offsets are boundaries, so only their order is at fault.
  VREL_EXPECT_PANIC((void)s.slice(4, 3), "begin <= end (4 <= 3) when slicing `h\u00e9llo`");
  // With both offsets out of range the message names the first.
  VREL_EXPECT_PANIC((void)s.slice(7, 8), "byte index 7 is out of bounds of `h\u00e9llo`");
  VREL_EXPECT_PANIC((void)s.slice(0, 9), "byte index 9 is out of bounds of `h\u00e9llo`");
  VREL_EXPECT_PANIC((void)s.slice_from(2), "byte index 2 is not a char boundary; it is inside '\u00e9' (bytes 1..3) of `h\u00e9llo`");
  VREL_EXPECT_PANIC((void)s.split_at(8), "byte index 8 is out of bounds of `h\u00e9llo`");
  // An inclusive end becomes exclusive by adding one, which would wrap to 0 for the largest usize,
  // so this value has a message of its own.
  VREL_EXPECT_PANIC((void)s.slice_inclusive(0, static_cast<usize>(-1)), "attempted to index str up to maximum usize");
  // The message shows the exclusive end, 6 + 1.
  VREL_EXPECT_PANIC((void)s.slice_to_inclusive(6), "byte index 7 is out of bounds of `h\u00e9llo`");
}

TEST(StrDeathTest, LongTextIsCut) {
  // Longer than the 256 bytes a message quotes, so the text is cut and marked.
  const std::string ascii(300, 'a');
  const Str s = Str::from_raw_parts(ascii.data(), ascii.size());
  VREL_EXPECT_PANIC((void)s.slice(0, 400), "byte index 400 is out of bounds of `" + std::string(256, 'a') + "`[...]");
  // The cut falls on the boundary at or below 256: here before a two-byte character at 255.
  std::string mixed(255, 'b');
  // This character takes bytes 255 and 256, so a cut at 256 would split it.
  mixed += "\u00e9";
  mixed += std::string(50, 'c');
  const Str m = Str::from_raw_parts(mixed.data(), mixed.size());
  VREL_EXPECT_PANIC((void)m.slice(0, 1000), "byte index 1000 is out of bounds of `" + std::string(255, 'b') + "`[...]");
}

TEST(StrDeathTest, PanicReportsCallerPosition) {
  const Str s = "ab";
  // The panic must name the line of the call, so the slice has to stay on the line directly after
  // this one; anything put between them breaks the count.
  const int line = __LINE__ + 1;
  EXPECT_DEATH((void)s.slice(0, 5), "slicing_test.cpp:" + std::to_string(line) + ":");
}

}  // namespace
