// Scoped threads writing disjoint parts of one buffer on the caller's stack.
#include "vrel/alloc/vec.h"
#include "vrel/system/thread/scoped.h"
#include "tests/support/stress.h"

#include <gtest/gtest.h>

using namespace vrel;

namespace {

// Eight scoped threads add to their own slices of one heap buffer without locks, for four rounds.
// The end of each scope is the barrier that lets the next round touch the same elements.
TEST(ScopedStress, DisjointSlicesOfOneBuffer) {
  constexpr usize THREADS = 8;
  constexpr usize per_thread = static_cast<usize>(vrel_test::stress_count(100000, 10000));
  Vec<u64> buf = Vec<u64>::from_elem(0, THREADS * per_thread);
  for (int round = 0; round < 4; ++round) {
    thread::scope([&](const thread::Scope& s) {
      for (usize t = 0; t < THREADS; ++t)
        s.spawn([&buf, t, round] {
          u64* part = buf.as_mut_ptr() + t * per_thread;
          for (usize i = 0; i < per_thread; ++i) part[i] += u64(t * per_thread + i) * u64(round + 1);
        });
    });
  }
  // Round r adds i * (r + 1), so the total is i * (1 + 2 + 3 + 4).
  for (usize i = 0; i < THREADS * per_thread; ++i) ASSERT_EQ(buf[i], u64(i) * 10) << i;
}

}  // namespace
