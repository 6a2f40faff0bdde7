// A barrier of 8 over many generations: every generation has exactly one leader, and nobody
// gets a generation ahead.
#include "vrel/alloc/vec.h"
#include "vrel/system/sync/barrier.h"
#include "vrel/system/thread/spawn.h"
#include "tests/support/stress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace vrel;

namespace {

TEST(BarrierStress, OneLeaderPerGeneration) {
  constexpr int THREADS = 8;
  const int generations = vrel_test::stress_count(10000, 1000);
  sync::Barrier barrier(THREADS);
  std::vector<std::atomic<int>> leaders(static_cast<size_t>(generations));
  std::vector<std::atomic<int>> arrived(static_cast<size_t>(generations));
  Vec<thread::JoinHandle<Unit>> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.push(thread::spawn([&] {
      for (int g = 0; g < generations; ++g) {
        ++arrived[static_cast<size_t>(g)];
        if (barrier.wait().is_leader()) ++leaders[static_cast<size_t>(g)];
        // Past the barrier, all of this generation have arrived.
        ASSERT_EQ(arrived[static_cast<size_t>(g)].load(), THREADS) << "generation " << g;
      }
    }));
  for (thread::JoinHandle<Unit>& h : threads) std::move(h).join().unwrap();
  for (int g = 0; g < generations; ++g) ASSERT_EQ(leaders[static_cast<size_t>(g)].load(), 1) << "generation " << g;
}

}  // namespace
