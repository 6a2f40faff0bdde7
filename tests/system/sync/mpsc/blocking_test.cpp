// Blocking tokens and the bounded channel's waiter queue.
#include "vrel/system/sync/mpsc/blocking.h"
#include "vrel/system/sync/mpsc/waiter_queue.h"
#include "vrel/system/thread/sleep.h"
#include "vrel/system/thread/spawn.h"
#include "vrel/system/time/instant.h"
#include "tests/support/panic.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vrel;
using namespace vrel::sync::mpsc;

namespace {

// Exercises a wait token and a signal token made as a pair, then a queue that gives each enqueued
// node such a pair. `enqueue` returns the waiting half and `dequeue` the signalling half of the
// oldest node, so probing the wait tokens shows whose turn it was. A probe is `wait_max_until`
// with a deadline that has already come: it tells whether the signal was given, without sleeping.
TEST(Tokens, TheFirstSignalWinsAndIsNeverLost) {
  auto [wait, signal] = blocking::tokens();
  EXPECT_TRUE(signal.signal());
  EXPECT_FALSE(signal.signal());
  EXPECT_FALSE(signal.clone().signal());
  wait.wait();  // signalled before the wait: returns at once
  // Waiting does not use the signal up: after `wait` has returned, the pair still counts as
  // signalled.
  EXPECT_TRUE(wait.wait_max_until(time::Instant::now()));
}

TEST(Tokens, ADeadlineAlreadyPastGivesUpAtOnceAndALateSignalOnlyMarks) {
  auto [wait, signal] = blocking::tokens();
  const time::Instant start = time::Instant::now();
  EXPECT_FALSE(wait.wait_max_until(start));
  // This deadline lies ahead, so the call really waits. Just the lower bound of 20 ms is checked,
  // since a loaded machine may wake the thread much later.
  EXPECT_FALSE(wait.wait_max_until(start + time::Duration::from_millis(20)));
  EXPECT_GE(start.elapsed(), time::Duration::from_millis(20));
  EXPECT_TRUE(signal.signal());
  EXPECT_TRUE(wait.wait_max_until(start));
}

TEST(Tokens, ASignalFromAnotherThreadWakesTheWaiter) {
  auto [wait, signal] = blocking::tokens();
  std::atomic<bool> signalled{false};
  thread::JoinHandle<bool> h = thread::spawn([&signalled, s = signal.clone()] {
    thread::sleep_ms(20);
    // Set before the signal, so a `wait` that returned too early would find the flag still false.
    signalled = true;
    return s.signal();
  });
  wait.wait();
  EXPECT_TRUE(signalled);
  EXPECT_TRUE(std::move(h).join().unwrap());
  // Handed over as one word and back, the token still signals the same pair.
  auto [wait2, signal2] = blocking::tokens();
  const usize raw = std::move(signal2).into_raw();
  EXPECT_TRUE(blocking::SignalToken::from_raw(raw).signal());
  EXPECT_TRUE(wait2.wait_max_until(time::Instant::now()));
}

TEST(WaiterQueue, FirstInFirstOut) {
  vrel::sync::mpsc::sync::Queue q;
  EXPECT_TRUE(q.dequeue().is_none());
  vrel::sync::mpsc::sync::Node a, b;
  blocking::WaitToken wa = q.enqueue(a);
  blocking::WaitToken wb = q.enqueue(b);
  Option<blocking::SignalToken> first = q.dequeue();
  ASSERT_TRUE(first.is_some());
  EXPECT_TRUE(first->signal());
  EXPECT_TRUE(wa.wait_max_until(time::Instant::now()));    // the oldest node's pair
  EXPECT_FALSE(wb.wait_max_until(time::Instant::now()));
  EXPECT_TRUE(q.dequeue().is_some());
  EXPECT_TRUE(q.is_empty());
  EXPECT_TRUE(q.dequeue().is_none());
  // The tail was cleared with the last node: a new node is both ends again.
  blocking::WaitToken wa2 = q.enqueue(a);
  // Node `a` may be enqueued again because its first turn ended with a `dequeue`.
  Option<blocking::SignalToken> again = q.dequeue();
  ASSERT_TRUE(again.is_some());
  EXPECT_TRUE(again->signal());
  EXPECT_TRUE(wa2.wait_max_until(time::Instant::now()));
  EXPECT_TRUE(q.is_empty());
}

TEST(WaiterQueue, ANodeWithoutTokenPanics) {
  vrel::sync::mpsc::sync::Queue q;
  vrel::sync::mpsc::sync::Node a;
  (void)q.enqueue(a);
  (void)a.token.take();
  // The node is still linked but its token is gone, so `dequeue` finds a node and unwraps `None`.
  VREL_EXPECT_PANIC_CAUGHT((void)q.dequeue(), "called `Option::unwrap()` on a `None` value");
}

}  // namespace
