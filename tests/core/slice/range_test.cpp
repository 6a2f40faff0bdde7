/*
 * Checks how each kind of range resolves against a slice length, and how slices use ranges to cut
 * sub-slices and to copy. A table pairs a range and a length with either the half-open result or
 * the panic text, and one test visits the variant so that `slice::range` receives the concrete
 * range type. A second test cuts and copies real arrays, where `get` answers none for an end past
 * the length while `slice` panics.
 */
#include "tests/support/panic.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>

using namespace vrel;

namespace {

constexpr usize MAX = std::numeric_limits<usize>::max();

using AnyRange = std::variant<Range, RangeInclusive, RangeFrom, RangeTo, RangeToInclusive, RangeFull, IndexBounds>;

struct Case {
  AnyRange r;
  usize len;
  Range want;       // when `panic` is empty
  const char* panic;
};

// Inclusive ends and excluded starts become half-open by adding one: 1..=4 gives {1, 5}, and an
// excluded 1 starts at 2. MAX has no successor, so those rows expect a message of their own.
const Case CASES[] = {
    {Range{1, 3}, 5, {1, 3}, ""},
    {Range{5, 5}, 5, {5, 5}, ""},
    {Range{0, 6}, 5, {}, "range end index 6 out of range for slice of length 5"},
    {Range{4, 2}, 5, {}, "slice index starts at 4 but ends at 2"},
    // The order test comes first: both ends past the length still reports the order.
    {Range{9, 7}, 5, {}, "slice index starts at 9 but ends at 7"},
    {RangeInclusive{1, 4}, 5, {1, 5}, ""},
    {RangeInclusive{1, 5}, 5, {}, "range end index 6 out of range for slice of length 5"},
    {RangeInclusive{0, MAX}, 5, {}, "attempted to index slice up to maximum usize"},
    {RangeFrom{5}, 5, {5, 5}, ""},
    {RangeFrom{6}, 5, {}, "range start index 6 out of range for slice of length 5"},
    {RangeTo{6}, 5, {}, "range end index 6 out of range for slice of length 5"},
    {RangeToInclusive{4}, 5, {0, 5}, ""},
    {RangeToInclusive{MAX}, 5, {}, "attempted to index slice up to maximum usize"},
    {RangeFull{}, 5, {0, 5}, ""},
    {IndexBounds{IndexBound::excluded(1), IndexBound::included(2)}, 5, {2, 3}, ""},
    {IndexBounds{IndexBound::excluded(MAX), IndexBound::unbounded()}, 5, {}, "attempted to index slice from after maximum usize"},
    {IndexBounds{IndexBound::excluded(5), IndexBound::unbounded()}, 5, {}, "range start index 6 out of range for slice of length 5"},
};

TEST(SliceRange, ResolvesOrPanicsWithItsMessage) {
  for (const Case& c : CASES) {
    // An empty message marks a row that must resolve; `want` is compared only then.
    if (*c.panic == '\0') {
      Range got = std::visit([&](auto r) { return slice::range(r, c.len); }, c.r);
      EXPECT_EQ(got, c.want) << c.want.start << ".." << c.want.end;
    } else {
      VREL_EXPECT_PANIC(std::visit([&](auto r) { (void)slice::range(r, c.len); }, c.r), c.panic);
    }
  }
}

TEST(SliceRange, SubSlicesAndCopies) {
  int a[] = {1, 2, 3, 4, 5};
  Slice<int> s(a);
  EXPECT_EQ(s.slice(Range{1, 3}).len(), 2u);
  EXPECT_EQ(s.slice(RangeFrom{3})[0], 4);
  EXPECT_TRUE(s.get(Range{2, 9}).is_none());
  EXPECT_EQ(s.get(RangeTo{2})->len(), 2u);
  VREL_EXPECT_PANIC((void)s.slice(RangeTo{7}), "range end index 7 out of range for slice of length 5");

  int b[3] = {};
  // Range{2, 5} covers three elements, exactly the length of `b`; copying all five panics below.
  SliceMut<int>(b).copy_from_slice(s.slice(Range{2, 5}));
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[2], 5);
  VREL_EXPECT_PANIC(SliceMut<int>(b).copy_from_slice(s),
                    "source slice length (5) does not match destination slice length (3)");
}

}  // namespace
