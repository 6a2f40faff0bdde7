// Park and unpark between two threads, round after round: no wake-up lost, none invented.
#include "vrel/system/thread/spawn.h"
#include "vrel/system/thread/thread.h"
#include "tests/support/stress.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vrel;

namespace {

TEST(ParkStress, PingPong) {
  constexpr int rounds = vrel_test::stress_count(100000, 10000);
  // `turn` says whose move it is; each side parks until it is its own.
  std::atomic<int> turn{0};
  thread::Thread main = thread::current();
  thread::JoinHandle<int> other = thread::spawn([&] {
    int moves = 0;
    for (int i = 0; i < rounds; ++i) {
      while (turn.load(std::memory_order_acquire) != 1) thread::park();
      ++moves;
      turn.store(0, std::memory_order_release);
      main.unpark();
    }
    return moves;
  });
  const thread::Thread partner = other.thread().clone();
  int moves = 0;
  for (int i = 0; i < rounds; ++i) {
    ++moves;
    turn.store(1, std::memory_order_release);
    partner.unpark();
    while (turn.load(std::memory_order_acquire) != 0) thread::park();
  }
  EXPECT_EQ(std::move(other).join().unwrap(), rounds);
  EXPECT_EQ(moves, rounds);
}

}  // namespace
