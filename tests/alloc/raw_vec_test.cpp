/*
 * Checks how the buffer behind `Vec` and `String` chooses its capacity and what it does when it
 * cannot grow. The tests are independent and observe the buffer through `capacity()`, `as_ptr()`
 * and the surviving elements. Failure is checked in both forms: the reserving calls panic, while
 * their `try_` counterparts return a `TryReserveError` and leave the contents usable.
 */
#include "tests/alloc/support.h"
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"

#include "vrel/vrel.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>

// The refusal test needs a request for `IMAX` bytes to come back as a failure instead of ending
// the process.
VREL_TEST_ALLOCATOR_MAY_RETURN_NULL()

using namespace vrel;

namespace {

constexpr usize MAX = std::numeric_limits<usize>::max();
constexpr usize IMAX = static_cast<usize>(std::numeric_limits<isize>::max());

struct alignas(16) Sixteen {
  u8 b[16];
};
struct Big {
  u8 b[2000];
};

// With no allocation the pointer is still non-null: its address equals the element's alignment,
// here 1, 8 and 16.
TEST(RawVec, EmptyHoldsNoAllocation) {
  Vec<u8> b;
  Vec<u64> w;
  EXPECT_EQ(b.capacity(), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.as_ptr()), 1u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(w.as_ptr()), 8u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Vec<Sixteen>().as_ptr()), 16u);
}

// The first push makes room for 8 one-byte elements, 4 of the 2-byte and 16-byte ones, but just 1
// of 2000 bytes.
TEST(RawVec, MinimumNonZeroCapacityByElementSize) {
  Vec<u8> b;
  b.push(1);
  EXPECT_EQ(b.capacity(), 8u);
  Vec<u16> h;
  h.push(1);
  EXPECT_EQ(h.capacity(), 4u);
  Vec<Sixteen> s;
  s.push(Sixteen{});
  EXPECT_EQ(s.capacity(), 4u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s.as_ptr()) % 16, 0u);
  Vec<Big> big;
  big.push(Big{});
  EXPECT_EQ(big.capacity(), 1u);
}

TEST(RawVec, GrowthPolicy) {
  struct Case {
    usize cap, len, additional;
    bool exact;
    // Without `exact`, growth takes the larger of twice `cap` and `len + additional`: 8/3 + 10
    // gives max(16, 13) = 16, and + 20 gives max(16, 23) = 23. With `exact` it is the sum alone, 3
    // + 6 = 9.
    usize want;
  } cases[] = {
      {8, 8, 1, false, 16},   // a push on a full buffer doubles
      {8, 3, 10, false, 16},  // doubling wins over the required 13
      {8, 3, 20, false, 23},  // the required count wins, unadjusted
      {0, 0, 1, true, 1},     // exact growth has no minimum
      {0, 0, 3, false, 8},    // the byte minimum
      {8, 3, 5, false, 8},    // enough room: nothing changes
      {8, 3, 6, true, 9},
      {100, 100, 1, false, 200},
  };
  for (const Case& c : cases) {
    Vec<u8> v = Vec<u8>::with_capacity(c.cap);
    // Each case needs `len <= cap`, or these pushes would already grow the buffer and the
    // assertion below would fail.
    for (usize i = 0; i < c.len; ++i) v.push(static_cast<u8>(i));
    ASSERT_EQ(v.capacity(), c.cap);
    if (c.exact) {
      v.reserve_exact(c.additional);
    } else {
      v.reserve(c.additional);
    }
    EXPECT_EQ(v.capacity(), c.want) << c.cap << "/" << c.len << " + " << c.additional;
    for (usize i = 0; i < c.len; ++i) ASSERT_EQ(v[i], static_cast<u8>(i));
  }
}

TEST(RawVec, LibraryPanicNamesItsSourceFromTheRepositoryRoot) {
  // Raised inside the compiled library: its location is the library's own source, named as
  // the repository names it, not by the build machine's path.
  vrel_test::Caught c = vrel_test::catch_panic([] { (void)Vec<u64>::with_capacity(MAX / 8 + 1); });
  EXPECT_EQ(c.message, "capacity overflow");
  // Line and column match any digits, so edits to the library source do not break the test.
  EXPECT_TRUE(std::regex_search(c.report, std::regex("panicked at 'capacity overflow', vrel/alloc/raw_vec\\.cpp:[0-9]+:[0-9]+\n")))
      << c.report;
}

TEST(RawVec, CapacityOverflow) {
  Vec<u8> v;
  v.push(1);
  // The length is 1, so adding `MAX` would wrap to 0 if the sum were unchecked.
  VREL_EXPECT_PANIC(v.reserve(MAX), "capacity overflow");
  VREL_EXPECT_PANIC(v.reserve_exact(MAX), "capacity overflow");
  VREL_EXPECT_PANIC((void)Vec<u64>::with_capacity(MAX / 8 + 1), "capacity overflow");
  Vec<u64> w;
  // With a 64-bit `usize` the count is 2^61, and times 8 bytes that is 2^64, which wraps to 0.
  VREL_EXPECT_PANIC(w.reserve(MAX / 8 + 1), "capacity overflow");  // count fits, bytes do not

  auto r = v.try_reserve(MAX);
  ASSERT_TRUE(r.is_err());
  EXPECT_TRUE(r.unwrap_err().is_capacity_overflow());
  EXPECT_EQ(vrel_test::show<"{}">(r.unwrap_err()),
            "memory allocation failed because the computed capacity exceeded the collection's maximum");
  EXPECT_EQ(vrel_test::show<"{:?}">(r.unwrap_err()), "CapacityOverflow");
  EXPECT_TRUE(w.try_reserve_exact(MAX / 8 + 1).unwrap_err().is_capacity_overflow());
}

TEST(RawVec, AllocatorRefusalLeavesTheBufferAsItWas) {
  Vec<u8> v;
  for (u8 i = 0; i < 5; ++i) v.push(i);
  const u8* before = v.as_ptr();
  // The required total is exactly `IMAX`, which passes the capacity check, so the error comes from
  // the allocator and carries the layout it was asked for.
  auto r = v.try_reserve(IMAX - 5);
  ASSERT_TRUE(r.is_err());
  TryReserveError e = r.unwrap_err();
  EXPECT_EQ(e.kind(), TryReserveError::Kind::AllocError);
  EXPECT_EQ(e.layout(), alloc::Layout::from_size_align_unchecked(IMAX, 1));  // max(2 * 8, 5 + (IMAX - 5))
  EXPECT_EQ(vrel_test::show<"{}">(e), "memory allocation failed because the memory allocator returned a error");
  EXPECT_EQ(vrel_test::show<"{:?}">(e),
            "AllocError { layout: Layout { size_: 9223372036854775807, align_: 1 }, non_exhaustive: () }");
  EXPECT_EQ(v.as_ptr(), before);
  EXPECT_EQ(v.capacity(), 8u);
  ASSERT_EQ(v.len(), 5u);
  EXPECT_EQ(v[4], 4);

  String s = String::from("abc");
  // Three bytes are already held, so the total exceeds `IMAX`; only failure is checked, not its
  // kind.
  EXPECT_TRUE(s.try_reserve_exact(IMAX).is_err());
  EXPECT_EQ(s, Str("abc"));
  EXPECT_TRUE(s.try_reserve(10).is_ok());
  EXPECT_GE(s.capacity(), 13u);
}

TEST(RawVec, ShrinkToFit) {
  Vec<u32> v = Vec<u32>::with_capacity(10);
  v.shrink_to_fit();
  EXPECT_EQ(v.capacity(), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v.as_ptr()), 4u);
  for (u32 i = 0; i < 3; ++i) v.push(i);
  v.reserve(50);
  // The lower bound of 5 wins over the length 3; `shrink_to_fit` then goes down to the length
  // itself.
  v.shrink_to(5);
  EXPECT_EQ(v.capacity(), 5u);
  v.shrink_to_fit();
  EXPECT_EQ(v.capacity(), 3u);
  EXPECT_EQ(v[2], 2u);
}

}  // namespace
