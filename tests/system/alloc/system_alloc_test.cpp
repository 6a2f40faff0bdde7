/*
 * Checks memory allocation at three levels: the raw `__vrel_alloc` family, the System and Global
 * fronts that take a Layout, and the hook and abort path for failed allocations. Most tests run in
 * this process and look at alignment, contents and returned addresses. The last two start child
 * programs and compare what they print, since one of them must die by abort. Raw blocks are
 * released with their current size and alignment, so a test has to follow the size through each
 * realloc.
 */
#include "tests/alloc/support.h"
#include "tests/support/sink.h"
#include "vrel/alloc/alloc.h"
#include "vrel/system/alloc/alloc.h"
#include "vrel/system/sys/unix/alloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <csignal>

VREL_TEST_ALLOCATOR_MAY_RETURN_NULL()

using namespace vrel;
using alloc::Layout;

namespace {

bool aligned(const void* p, usize a) { return reinterpret_cast<uintptr_t>(p) % a == 0; }

// The cases show two conditions: 16/16 passes but 100/32 fails on the alignment itself, while 3/4
// and 8/16 fail because the alignment exceeds the size.
TEST(SystemAlloc, ChoosesTheCAllocatorOnlyWhenItsAlignmentSuffices) {
  struct Case {
    usize size, align;
    bool plain;
  } cases[] = {
      {8, 16, false},   // alignment above the size
      {4, 2, true},  {4, 4, true},  {16, 16, true}, {100, 32, false}, {1, 1, true}, {3, 4, false},
  };
  for (const Case& c : cases) EXPECT_EQ(sys::unix::alloc::fits_min_align(c.size, c.align), c.plain) << c.size << "/" << c.align;
}

TEST(SystemAlloc, OverAlignedRequests) {
  for (usize a : {usize{32}, usize{64}, usize{4096}}) {
    void* p = __vrel_alloc(24, a);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned(p, a));
    __vrel_dealloc(p, 24, a);
  }
  // An alignment of 2^32 is refused however small the size. The realloc has no old block, so it
  // must fail without reading through the null pointer.
  EXPECT_EQ(__vrel_alloc(8, usize{1} << 32), nullptr);
  EXPECT_EQ(__vrel_alloc_zeroed(8, usize{1} << 32), nullptr);
  EXPECT_EQ(__vrel_realloc(nullptr, 0, usize{1} << 32, 8), nullptr);

  // Zeroed over-aligned blocks are cleared even though posix_memalign does not clear.
  for (int round = 0; round < 8; ++round) {
    // Filling and freeing a block of the same size and alignment makes it likely that the next
    // request reuses it, so a missing clear would show up as 0xAB.
    auto* dirty = static_cast<u8*>(__vrel_alloc(256, 64));
    memset(dirty, 0xAB, 256);
    __vrel_dealloc(dirty, 256, 64);
    auto* z = static_cast<u8*>(__vrel_alloc_zeroed(256, 64));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(z[i], 0) << i;
    __vrel_dealloc(z, 256, 64);
  }
}

TEST(SystemAlloc, ReallocKeepsOverAlignment) {
  auto* p = static_cast<u8*>(__vrel_alloc(64, 32));
  for (int i = 0; i < 64; ++i) p[i] = static_cast<u8>(i);
  // The arguments are old size 64, alignment 32, new size 16. Only the 16 bytes that fit the new
  // size can be checked afterwards.
  auto* q = static_cast<u8*>(__vrel_realloc(p, 64, 32, 16));
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(aligned(q, 32));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(q[i], i);
  auto* r = static_cast<u8*>(__vrel_realloc(q, 16, 32, 4096));
  EXPECT_TRUE(aligned(r, 32));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r[i], i);
  // A refused move leaves the old block valid.
  EXPECT_EQ(sys::unix::alloc::realloc_fallback(r, 4096, 32, ~usize{0} / 2), nullptr);
  // Byte 15 is the last one with known contents: the growth to 4096 left bytes 16 and up
  // unspecified.
  EXPECT_EQ(r[15], 15);
  __vrel_dealloc(r, 4096, 32);
}

TEST(SystemAlloc, FrontsHandleSizeZero) {
  Layout l0 = Layout::from_size_align_unchecked(0, 16);
  // A zero-size request yields the alignment itself as the address, here 16, with no memory behind
  // it.
  EXPECT_EQ(alloc::System::allocate(l0).unwrap(), reinterpret_cast<u8*>(16));
  EXPECT_EQ(alloc::Global::allocate_zeroed(l0).unwrap(), reinterpret_cast<u8*>(16));
  // Address 16 never came from the C allocator, so a zero-size deallocate must not pass it on to
  // free.
  alloc::System::deallocate(reinterpret_cast<u8*>(16), l0);
  Layout l = Layout::from_size_align_unchecked(32, 8);
  // Growing from size 0 has no old block to copy or release, so it amounts to a fresh allocation.
  u8* p = alloc::System::grow(reinterpret_cast<u8*>(8), Layout::from_size_align_unchecked(0, 8), l).unwrap();
  // Marks the last old byte: grow_zeroed must keep bytes 0 to 31 and clear 32 to 63.
  p[31] = 1;
  u8* q = alloc::Global::grow_zeroed(p, l, Layout::from_size_align_unchecked(64, 8)).unwrap();
  EXPECT_EQ(q[31], 1);
  EXPECT_EQ(q[63], 0);
  // Shrinking to size 0 returns the bare alignment, 8, so no deallocate follows.
  EXPECT_EQ(alloc::Global::shrink(q, Layout::from_size_align_unchecked(64, 8), Layout::from_size_align_unchecked(0, 8))
                .unwrap(),
            reinterpret_cast<u8*>(8));
  EXPECT_EQ(vrel_test::show<"{:?} {:?}">(alloc::System{}, alloc::Global{}), "System Global");
}

void my_hook(Layout) {}

TEST(AllocErrorHook, SetAndTake) {
  EXPECT_EQ(alloc::take_alloc_error_hook(), &alloc::default_alloc_error_hook);
  EXPECT_EQ(alloc::take_alloc_error_hook(), &alloc::default_alloc_error_hook);
  // Setting twice and taking twice shows a single slot, not a stack: the second take already gives
  // the default, which is also what later tests find.
  alloc::set_alloc_error_hook(&my_hook);
  alloc::set_alloc_error_hook(&my_hook);
  EXPECT_EQ(alloc::take_alloc_error_hook(), &my_hook);
  EXPECT_EQ(alloc::take_alloc_error_hook(), &alloc::default_alloc_error_hook);
}

// Allocation failure ends the process by abort, after one report line and nothing else: no
// panic report, no exit code 101, no flush of buffered standard output.
TEST(OutOfMemory, ReportsAndAborts) {
  struct Case {
    const char* mode;
    const char* err;
  } cases[] = {
      {"vec", "memory allocation of 4611686018427387904 bytes failed\n"},
      {"handle", "memory allocation of 1048576 bytes failed\n"},
      {"hook", "hook: 4611686018427387904/4\n"},  // the hook returned: abort all the same
      {"taken", "memory allocation of 4611686018427387904 bytes failed\n"},
  };
  for (const Case& c : cases) {
    vrel_test::Outcome o = vrel_test::run_alloc_program("alloc_oom", {c.mode});
    EXPECT_TRUE(o.killed_by(SIGABRT)) << c.mode << ": status " << o.status;
    EXPECT_EQ(o.err, c.err) << c.mode;
    EXPECT_EQ(o.out, "") << c.mode;
  }
}

TEST(SystemAlloc, CAllocatorFunctionPerRequest) {
  vrel_test::Outcome o = vrel_test::run_alloc_program("alloc_paths");
  // Checked before the output, so a crashed child fails here with its standard error instead of as
  // a text difference.
  ASSERT_EQ(o.exit_code(), 0) << o.err;
  if (o.out == "skip\n") GTEST_SKIP() << "the sanitizer owns the C allocator's names";
  EXPECT_EQ(o.out,
            "alloc 8/16: posix_memalign free aligned\n"
            "alloc 4/2: malloc free\n"
            "alloc 4/4: malloc free\n"
            "alloc 64/32: posix_memalign free aligned\n"
            "zeroed 100/8: calloc free\n"
            "zeroed 100/64: posix_memalign free\n"
            "alloc 8/2^32: null\n"
            "zeroed 8/2^32: null\n"
            "alloc 8/2^31: posix_memalign free aligned\n"
            "realloc 16/8 to 32: malloc realloc free\n"
            "realloc 64/32 to 16: posix_memalign posix_memalign free free aligned\n");
}

}  // namespace
