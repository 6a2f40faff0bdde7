// Channels under load: 16 senders at once into each kind of channel, every value checked at
// the receiver (nothing lost, nothing twice, each sender's order kept); and a receiver that
// leaves while senders are still sending.
#include "vrel/alloc/vec.h"
#include "vrel/system/sync/mpsc/channel.h"
#include "vrel/system/thread/spawn.h"
#include "tests/support/stress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace vrel;
using namespace vrel::sync::mpsc;

namespace {

constexpr int SENDERS = 16;

// Sends `per_sender` values (sender << 32 | sequence) from each of 16 threads and checks them
// at the receiver.
template <class Tx>
void run_senders(Tx tx, const Receiver<u64>& rx, int per_sender) {
  Vec<thread::JoinHandle<Unit>> senders;
  for (int s = 0; s < SENDERS; ++s)
    senders.push(thread::spawn([tx = tx.clone(), s, per_sender] {
      for (int i = 0; i < per_sender; ++i) ASSERT_TRUE(tx.send((u64(s) << 32) | u64(i)).is_ok());
    }));
  { Tx gone = std::move(tx); }  // the receiver sees the end once all 16 are done

  std::vector<u64> next(SENDERS, 0);
  u64 total = 0;
  for (u64 v : rx) {
    const usize s = static_cast<usize>(v >> 32);
    ASSERT_LT(s, usize{SENDERS});
    ASSERT_EQ(v & 0xffffffffu, next[s]) << "sender " << s;  // in order, nothing skipped or repeated
    ++next[s];
    ++total;
  }
  EXPECT_EQ(total, u64(SENDERS) * u64(per_sender));
  for (int s = 0; s < SENDERS; ++s) EXPECT_EQ(next[static_cast<usize>(s)], u64(per_sender));
  for (thread::JoinHandle<Unit>& h : senders) std::move(h).join().unwrap();
}

TEST(ChannelStress, Unbounded) {
  auto [tx, rx] = channel<u64>();
  run_senders(std::move(tx), rx, vrel_test::stress_count(100000, 4000));
}

TEST(ChannelStress, Bounded) {
  auto [tx, rx] = sync_channel<u64>(64);
  run_senders(std::move(tx), rx, vrel_test::stress_count(100000, 2000));
}

// Room for one: nearly every send finds the channel full and waits in the queue of senders.
TEST(ChannelStress, BoundedToOne) {
  auto [tx, rx] = sync_channel<u64>(1);
  run_senders(std::move(tx), rx, vrel_test::stress_count(100000, 1000));
}

// Every value here is a hand-over between two threads, most of them woken from sleep: a tenth
// of the count of the others keeps the test to seconds.
TEST(ChannelStress, Rendezvous) {
  auto [tx, rx] = sync_channel<u64>(0);
  run_senders(std::move(tx), rx, vrel_test::stress_count(10000, 500));
}

// Every value is either received, destroyed with the channel, or handed back to its sender;
// counting live values shows any that were lost or destroyed twice.
struct Counted {
  static inline std::atomic<int> live{0};
  bool owns = true;
  Counted() { ++live; }
  Counted(Counted&& o) noexcept : owns(std::exchange(o.owns, false)) {}
  Counted& operator=(Counted&& o) noexcept {
    if (owns) --live;
    owns = std::exchange(o.owns, false);
    return *this;
  }
  ~Counted() {
    if (owns) --live;
  }
};

template <class Tx>
void receiver_leaves_midway(Tx tx, Receiver<Counted> rx, bool senders_block) {
  constexpr int per_sender = vrel_test::stress_count(20000, 1000);
  std::atomic<int> refused{0};
  Vec<thread::JoinHandle<Unit>> senders;
  for (int s = 0; s < 4; ++s)
    senders.push(thread::spawn([tx = tx.clone(), &refused] {
      for (int i = 0; i < per_sender; ++i) {
        auto r = tx.send(Counted());
        if (r.is_err()) ++refused;
      }
    }));
  { Tx gone = std::move(tx); }
  for (int i = 0; i < per_sender; ++i) ASSERT_TRUE(rx.recv().is_ok());
  { Receiver<Counted> gone = std::move(rx); }
  for (thread::JoinHandle<Unit>& h : senders) std::move(h).join().unwrap();
  // Senders that block on a full channel are still there when it closes.
  if (senders_block) {
    EXPECT_GT(refused, 0);
  }
}

TEST(ChannelStress, ReceiverLeavesWhileSendersSend) {
  {
    auto [tx, rx] = channel<Counted>();
    receiver_leaves_midway(std::move(tx), std::move(rx), false);
  }
  EXPECT_EQ(Counted::live, 0);
  {
    auto [tx, rx] = sync_channel<Counted>(8);
    receiver_leaves_midway(std::move(tx), std::move(rx), true);
  }
  EXPECT_EQ(Counted::live, 0);
}

}  // namespace
