// The barrier: who blocks, who leads, the sizes that never block, the `Debug` forms.
#include "vrel/system/sync/barrier.h"
#include "vrel/system/thread/sleep.h"
#include "vrel/system/thread/spawn.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vrel;
using vrel_test::show;

namespace {

TEST(Barrier, TheLastOfThreeLeadsAndReleasesTheOthers) {
  sync::Barrier b(3);
  std::atomic<int> passed{0};
  auto waiter = [&] {
    const bool leader = b.wait().is_leader();
    ++passed;
    return leader;
  };
  thread::JoinHandle<bool> first = thread::spawn(waiter);
  thread::JoinHandle<bool> second = thread::spawn(waiter);
  thread::sleep_ms(30);
  EXPECT_EQ(passed, 0);  // two of three: both still blocked
  const bool third = waiter();
  const int leaders = int{std::move(first).join().unwrap()} + int{std::move(second).join().unwrap()} + int{third};
  EXPECT_EQ(leaders, 1);
  EXPECT_TRUE(third);  // the others were blocked until it came
  EXPECT_EQ(passed, 3);
}

TEST(Barrier, GroupsOfZeroAndOneNeverBlock) {
  for (usize n : {usize{0}, usize{1}}) {
    sync::Barrier b(n);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(b.wait().is_leader()) << n;
  }
}

TEST(Barrier, DebugForms) {
  sync::Barrier b(2);
  EXPECT_EQ(show<"{:?}">(b), "Barrier { .. }");
  EXPECT_EQ(show<"{:?}">(sync::BarrierWaitResult(true)), "BarrierWaitResult { is_leader: true }");
  EXPECT_EQ(show<"{:?}">(sync::BarrierWaitResult(false)), "BarrierWaitResult { is_leader: false }");
}

}  // namespace
