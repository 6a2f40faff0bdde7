/*
 * Checks advancing over I/O slices, both across an array, where used-up slices are dropped, and
 * within a single slice, where going too far panics.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/system/io/scripted_streams.h"
#include "vrel/system/io/io_slice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace vrel;
using namespace io_test;
using io::ErrorKind;
using vrel_test::show;

namespace {

// ---- IoSlice ----------------------------------------------------------------------------------

TEST(IoSlice, AdvanceDropsWholeSlicesAndMovesTheRest) {
  const std::string a = "ab", b = "cde", c = "f";
  struct Case {
    usize n;
    size_t left;
    std::string first;
  };
  // The slices hold 2 + 3 + 1 = 6 bytes. Advancing by 4 drops "ab" and two bytes of "cde", leaving
  // "e" and "f". Going past the total, as with 9, just leaves nothing.
  const Case cases[] = {{0, 3, "ab"}, {1, 3, "b"}, {2, 2, "cde"}, {4, 2, "e"}, {5, 1, "f"}, {6, 0, ""}, {9, 0, ""}};
  for (const Case& k : cases) {
    // Rebuilt for each case because advance changes the slices in place.
    io::IoSlice parts[] = {io::IoSlice(B(a)), io::IoSlice(B(b)), io::IoSlice(B(c))};
    SliceMut<io::IoSlice> rest = io::IoSlice::advance(SliceMut<io::IoSlice>(parts, 3), k.n);
    EXPECT_EQ(rest.len(), k.left) << k.n;
    if (!rest.is_empty()) {
      EXPECT_EQ(vrel_test::str(rest[0].as_slice()), k.first) << k.n;
    }
  }
  io::IoSlice one(B(a));
  // Advancing by the exact length is allowed and leaves an empty slice; one byte more panics.
  one.advance(2);
  EXPECT_TRUE(one.is_empty());
  VREL_EXPECT_PANIC(one.advance(1), "advancing IoSlice beyond its length");
  u8 m[3] = {1, 2, 3};
  io::IoSliceMut ms(SliceMut<u8>(m, 3));
  ms.advance(1);
  EXPECT_EQ(show<"{:?}">(ms), "[2, 3]");
  // Two bytes remain after the first advance, so 3 is too many.
  VREL_EXPECT_PANIC(ms.advance(3), "advancing IoSlice beyond its length");
}

}  // namespace
