// Channels of all three kinds (unbounded, bounded, rendezvous): delivery, disconnection seen
// from either side, values handed back or destroyed exactly once, time-outs, iteration.
#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/panicking.h"
#include "vrel/system/sync/mpsc/channel.h"
#include "vrel/system/thread/sleep.h"
#include "vrel/system/thread/spawn.h"
#include "vrel/system/time/instant.h"
#include "tests/support/panic.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace vrel;
using namespace vrel::sync::mpsc;
using time::Duration;

namespace {

// Counts how many live values exist, so that loss and double destruction both show.
struct Counted {
  // Shared by all instances, so a test has to start from zero and let its values die before it
  // compares again.
  static inline std::atomic<int> live{0};
  int v;
  // Exactly one object in a chain of moves has this set. `Counted(5)` raises `live` to 1; moving
  // it into a second object leaves `live` at 1, and the emptied source is then destroyed without
  // lowering it.
  bool owns = true;
  explicit Counted(int x) : v(x) { ++live; }
  Counted(Counted&& o) noexcept : v(o.v), owns(std::exchange(o.owns, false)) {}
  // The value overwritten here dies, so its count is given up first. The incoming value was
  // counted when it was built, and taking over `owns` moves that count along without raising
  // `live`.
  Counted& operator=(Counted&& o) noexcept {
    if (owns) --live;
    v = o.v;
    owns = std::exchange(o.owns, false);
    return *this;
  }
  ~Counted() {
    if (owns) --live;
  }
};

// A channel of each kind behind one interface, for the tests that hold for all of them.
enum class Kind { Unbounded, Bounded, Rendezvous };
// Labels failed checks: the tests loop over the kinds, and the line of a failure alone would not
// tell which kind was at fault.
const char* name(Kind k) { return k == Kind::Unbounded ? "unbounded" : k == Kind::Bounded ? "bounded" : "rendezvous"; }

// Exactly one of the two options holds a sender; `make` sees to that. `send` relies on it, because
// it goes on to `s` unchecked whenever `u` is empty.
template <class T>
struct AnySender {
  Option<Sender<T>> u;
  Option<SyncSender<T>> s;
  Result<Unit, SendError<T>> send(T v) const { return u.is_some() ? u->send(std::move(v)) : s->send(std::move(v)); }
};

template <class T>
std::pair<AnySender<T>, Receiver<T>> make(Kind k) {
  if (k == Kind::Unbounded) {
    auto [tx, rx] = channel<T>();
    return {AnySender<T>{Some(std::move(tx)), None}, std::move(rx)};
  }
  // Capacity 4 is more than the tests using `make` ever leave unreceived on one thread (3 values
  // at most), so those sends cannot block. Capacity 0 is the rendezvous channel, where a send
  // needs a receiver.
  auto [tx, rx] = sync_channel<T>(k == Kind::Bounded ? 4 : 0);
  return {AnySender<T>{None, Some(std::move(tx))}, std::move(rx)};
}

// Tests that send first and receive later on the same thread list the first two kinds instead,
// since a rendezvous send would wait there for ever.
const Kind ALL[] = {Kind::Unbounded, Kind::Bounded, Kind::Rendezvous};

TEST(Channel, DeliversInOrderThenReportsTheEnd) {
  for (Kind k : ALL) {
    auto [tx, rx] = make<int>(k);
    // The sends need their own thread: 100 values exceed the capacity of 4, and a rendezvous send
    // returns only once its value is taken. The closure owns the only sender, so the channel
    // closes when the closure is destroyed.
    thread::JoinHandle<Unit> h = thread::spawn([tx = std::move(tx)] {
      for (int i = 0; i < 100; ++i) EXPECT_TRUE(tx.send(i).is_ok());
    });
    for (int i = 0; i < 100; ++i) EXPECT_EQ(rx.recv().unwrap(), i) << name(k);
    std::move(h).join().unwrap();
    // The end is not a one-time event: after `recv` has reported it, the other two ways of
    // receiving report it too, each with its own error type.
    EXPECT_EQ(rx.recv().unwrap_err(), RecvError{}) << name(k);
    EXPECT_EQ(rx.try_recv().unwrap_err(), TryRecvError::Disconnected) << name(k);
    EXPECT_EQ(rx.recv_timeout(Duration::from_millis(1)).unwrap_err(), RecvTimeoutError::Disconnected) << name(k);
  }
}

TEST(Channel, WhatWasSentBeforeTheLastSenderWentIsStillReceived) {
  for (Kind k : {Kind::Unbounded, Kind::Bounded}) {
    auto [tx, rx] = make<int>(k);
    ASSERT_TRUE(tx.send(1).is_ok());
    ASSERT_TRUE(tx.send(2).is_ok());
    { auto gone = std::move(tx); }
    EXPECT_EQ(rx.recv().unwrap(), 1);
    EXPECT_EQ(rx.try_recv().unwrap(), 2);
    // `Disconnected` rather than `Empty`, and only now: the two waiting values had to come out
    // before the closing shows.
    EXPECT_EQ(rx.try_recv().unwrap_err(), TryRecvError::Disconnected) << name(k);
  }
}

TEST(Channel, ClonesKeepTheChannelOpenUntilTheLastGoes) {
  auto [tx, rx] = channel<int>();
  Sender<int> other = tx.clone();
  Sender<int> third = other;  // a copy is a clone
  { auto gone = std::move(tx); }
  { auto gone = std::move(other); }
  // `third` still lives, so the channel is merely empty and not yet disconnected.
  EXPECT_EQ(rx.try_recv().unwrap_err(), TryRecvError::Empty);
  ASSERT_TRUE(third.send(3).is_ok());
  { auto gone = std::move(third); }
  EXPECT_EQ(rx.recv().unwrap(), 3);
  EXPECT_EQ(rx.recv().unwrap_err(), RecvError{});
  EXPECT_EQ(vrel_test::show<"{:?} {:?}">(rx, sync_channel<int>(1).first), "Receiver { .. } SyncSender { .. }");
}

TEST(Channel, AValueSentIntoAClosedChannelComesBack) {
  for (Kind k : ALL) {
    auto [tx, rx] = make<std::string>(k);
    { auto gone = std::move(rx); }
    // No second thread is needed even for the rendezvous kind: with the receiver gone, `send`
    // fails at once instead of waiting for a taker.
    Result<Unit, SendError<std::string>> r = tx.send("returned");
    ASSERT_TRUE(r.is_err()) << name(k);
    EXPECT_EQ(std::move(r).unwrap_err().into_inner(), "returned") << name(k);
  }
}

TEST(Channel, ValuesLeftInTheChannelAreDestroyedExactlyOnce) {
  ASSERT_EQ(Counted::live, 0);
  for (Kind k : {Kind::Unbounded, Kind::Bounded}) {
    {
      auto [tx, rx] = make<Counted>(k);
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(tx.send(Counted(i)).is_ok());
      EXPECT_EQ(Counted::live, 3);
      // The received value is a temporary that dies at the end of this statement, so `live` has
      // already dropped from 3 to 2 on the next line.
      EXPECT_EQ(rx.recv().unwrap().v, 0);
      EXPECT_EQ(Counted::live, 2);
      { auto gone = std::move(rx); }  // the receiver takes the rest with it
      EXPECT_EQ(Counted::live, 0) << name(k);
      // The refused value travels back inside the error, and the error is a temporary too. It
      // takes the value with it, which leaves `live` at 0.
      EXPECT_TRUE(tx.send(Counted(9)).is_err());
      EXPECT_EQ(Counted::live, 0);
    }
    {
      // Both sides gone, senders last: the channel itself destroys what is left.
      auto [tx, rx] = make<Counted>(k);
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(tx.send(Counted(i)).is_ok());
      { auto gone = std::move(tx); }
      // Closing the sending side destroys nothing: all three values could still be received.
      EXPECT_EQ(Counted::live, 3);
    }
    EXPECT_EQ(Counted::live, 0) << name(k);
  }
  // Across block boundaries of the unbounded channel.
  {
    auto [tx, rx] = channel<Counted>();
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(tx.send(Counted(i)).is_ok());
    // Takes 0 to 76 and leaves 123 of the 200 values behind, to be destroyed when the scope ends.
    for (int i = 0; i < 77; ++i) EXPECT_EQ(rx.recv().unwrap().v, i);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Channel, TimeOuts) {
  for (Kind k : ALL) {
    auto [tx, rx] = make<int>(k);
    const time::Instant start = time::Instant::now();
    // `tx` is still alive here, so running out of time is the only way this wait can end, and the
    // error must be `Timeout`.
    EXPECT_EQ(rx.recv_timeout(Duration::from_millis(30)).unwrap_err(), RecvTimeoutError::Timeout) << name(k);
    EXPECT_GE(start.elapsed(), Duration::from_millis(30));
    // A deadline of now has passed by the time it is looked at, so this is a check that does not
    // sleep.
    EXPECT_EQ(rx.recv_deadline(time::Instant::now()).unwrap_err(), RecvTimeoutError::Timeout) << name(k);
    EXPECT_EQ(rx.try_recv().unwrap_err(), TryRecvError::Empty) << name(k);
    // A value that comes while waiting ends the wait.
    thread::JoinHandle<Unit> h = thread::spawn([tx = std::move(tx)] {
      thread::sleep_ms(20);
      EXPECT_TRUE(tx.send(5).is_ok());
    });
    // Ten seconds is only a guard against hanging. The value is due after about 20 ms and has to
    // end the wait by itself.
    EXPECT_EQ(rx.recv_timeout(Duration::from_secs(10)).unwrap(), 5) << name(k);
    // The thread's closure held the only sender. Once it is gone, the practically endless wait
    // below ends with `Disconnected`; with a live sender it would hang.
    std::move(h).join().unwrap();
    // A time-out beyond what the clock can represent waits as `recv` does.
    EXPECT_EQ(rx.recv_timeout(Duration::MAX).unwrap_err(), RecvTimeoutError::Disconnected);
  }
}

TEST(Channel, Iteration) {
  auto [tx, rx] = channel<int>();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(tx.send(i).is_ok());
  std::vector<int> got;
  // The sender is still open, so a plain loop over `rx` would block after 4; `try_iter` stops
  // there instead.
  for (int v : rx.try_iter()) got.push_back(v);  // up to the first moment nothing waits
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4}));
  ASSERT_TRUE(tx.send(5).is_ok());
  // The iterator takes values one at a time: it removes just the 5, and the loop over `rx` further
  // down still finds 6 and 7.
  auto it = rx.iter();
  EXPECT_EQ(*it.next(), 5);
  ASSERT_TRUE(tx.send(6).is_ok());
  ASSERT_TRUE(tx.send(7).is_ok());
  { auto gone = std::move(tx); }
  got.clear();
  for (int v : rx) got.push_back(v);  // blocks until the end
  EXPECT_EQ(got, (std::vector<int>{6, 7}));

  // Ten values pass through room for two, so the sending thread depends on the loop below to make
  // progress. That loop ends when the closure, which owns the only sender, is destroyed, and the
  // join must therefore come after it.
  auto [tx2, rx2] = sync_channel<int>(2);
  thread::JoinHandle<Unit> h = thread::spawn([tx = std::move(tx2)] {
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(tx.send(i).is_ok());
  });
  int sum = 0;
  for (int v : std::move(rx2).into_iter()) sum += v;
  EXPECT_EQ(sum, 45);
  std::move(h).join().unwrap();
}

TEST(BoundedChannel, TrySendReportsFullAndKeepsTheValue) {
  auto [tx, rx] = sync_channel<std::string>(1);
  EXPECT_TRUE(tx.try_send("a").is_ok());
  Result<Unit, TrySendError<std::string>> full = tx.try_send("b");
  ASSERT_TRUE(full.is_err());
  // Looks at the error in place and leaves it in `full`, so the next line can still move the
  // refused value out.
  EXPECT_TRUE(full.unwrap_err_unchecked().is_full());
  EXPECT_EQ(std::move(full).unwrap_err().into_inner(), "b");
  EXPECT_EQ(rx.recv().unwrap(), "a");
  EXPECT_TRUE(tx.try_send("c").is_ok());
  { auto gone = std::move(rx); }
  // `c` was never received, yet the answer is `Disconnected` and not full: a missing receiver
  // outranks a lack of room.
  Result<Unit, TrySendError<std::string>> closed = tx.try_send("d");
  ASSERT_TRUE(closed.is_err());
  EXPECT_TRUE(closed.unwrap_err_unchecked().is_disconnected());
  EXPECT_EQ(std::move(closed).unwrap_err().into_inner(), "d");
}

TEST(BoundedChannel, ASenderBlockedOnAFullChannelGoesOnOnceThereIsRoom) {
  auto [tx, rx] = sync_channel<int>(1);
  ASSERT_TRUE(tx.send(1).is_ok());
  std::atomic<bool> sent{false};
  thread::JoinHandle<Unit> h = thread::spawn([&sent, tx = tx.clone()] {
    EXPECT_TRUE(tx.send(2).is_ok());
    sent = true;
  });
  // Gives the thread time to reach its blocked send. The check that follows holds however slow the
  // thread is, because the 1 occupies the only place until `recv` takes it.
  thread::sleep_ms(20);
  EXPECT_FALSE(sent);
  EXPECT_EQ(rx.recv().unwrap(), 1);
  std::move(h).join().unwrap();
  EXPECT_TRUE(sent);
  EXPECT_EQ(rx.recv().unwrap(), 2);
}

TEST(BoundedChannel, BlockedSendersLearnThatTheReceiverWent) {
  auto [tx, rx] = sync_channel<std::string>(1);
  ASSERT_TRUE(tx.send("fills it").is_ok());
  // The thread sends through a clone while the test keeps `tx`, so only the loss of the receiver
  // can end the blocked send. Should the thread be slower than the sleep, its send meets a closed
  // channel and gives the same result.
  thread::JoinHandle<std::string> h = thread::spawn([tx = tx.clone()] {
    return std::move(tx.send("blocked").unwrap_err()).into_inner();
  });
  thread::sleep_ms(20);
  { auto gone = std::move(rx); }
  EXPECT_EQ(std::move(h).join().unwrap(), "blocked");
}

TEST(Rendezvous, SendWaitsForTheReceiver) {
  auto [tx, rx] = sync_channel<int>(0);
  // Nobody waits to receive: no room.
  EXPECT_TRUE(tx.try_send(1).unwrap_err().is_full());
  std::atomic<bool> sent{false};
  thread::JoinHandle<Unit> h = thread::spawn([&sent, tx = tx.clone()] {
    EXPECT_TRUE(tx.send(7).is_ok());
    sent = true;
  });
  thread::sleep_ms(20);
  EXPECT_FALSE(sent);  // still waiting for a taker
  EXPECT_EQ(rx.recv().unwrap(), 7);
  std::move(h).join().unwrap();
  EXPECT_TRUE(sent);

  // A receiver that waits makes room for `try_send`.
  thread::JoinHandle<int> r = thread::spawn([rx = std::move(rx)] { return rx.recv().unwrap(); });
  while (tx.try_send(8).is_err()) thread::yield_now();
  // `try_send` above kept failing until the other thread was waiting in `recv`, so its success
  // means that the 8 was handed to that receiver.
  EXPECT_EQ(std::move(r).join().unwrap(), 8);
}

TEST(Rendezvous, AValueNotTakenGoesBackWhenTheReceiverLeaves) {
  auto [tx, rx] = sync_channel<std::string>(0);
  // Unlike in a bounded channel, no filling value is needed to make this send block: with capacity
  // 0 it waits for a taker from the start.
  thread::JoinHandle<std::string> h = thread::spawn([tx = tx.clone()] {
    return std::move(tx.send("untaken").unwrap_err()).into_inner();
  });
  thread::sleep_ms(20);
  { auto gone = std::move(rx); }
  EXPECT_EQ(std::move(h).join().unwrap(), "untaken");
}

// A value whose move can panic: the send fails with the panic, and nothing is delivered twice
// or lost around it.
struct Fragile {
  // The move that panics: the n-th from now (0: none).
  static inline int moves_until_failure = 0;
  int v;
  explicit Fragile(int x) : v(x) {}
  // Not `noexcept`, since the panic has to leave the constructor. The counter stops at 0, which
  // also means disarmed: after one failure, later moves succeed until a test sets it again.
  Fragile(Fragile&& o) : v(o.v) {
    if (moves_until_failure > 0 && --moves_until_failure == 0) panicking::panic("move failed", Location{});
  }
};

}  // namespace

// A specialization must stand in a namespace that encloses the template and come before its first
// use. That is why the unnamed namespace is closed here and reopened for the test.
template <>
struct vrel::fmt::Debug<Fragile> {
  static fmt::Result fmt(const Fragile& f, fmt::Formatter& out) { return out.debug_tuple("Fragile").field(f.v).finish(); }
};

namespace {

TEST(Channel, AMoveThatPanicsLeavesTheChannelUsable) {
  for (Kind k : {Kind::Unbounded, Kind::Bounded}) {
    auto ends = make<Fragile>(k);  // (named: the closure below uses the sender)
    AnySender<Fragile>& tx = ends.first;
    Receiver<Fragile>& rx = ends.second;
    ASSERT_TRUE(tx.send(Fragile(1)).is_ok());
    vrel_test::Caught c = vrel_test::catch_panic([&] {
      Fragile f(2);
      // Set after `f` is built, so the moves of `Fragile(1)` are not counted. The count runs 3, 2,
      // 1 and reaches 0 on the move into the channel, which panics.
      Fragile::moves_until_failure = 3;  // into the two `send`s, then into the channel
      (void)tx.send(std::move(f));
    });
    EXPECT_TRUE(vrel_test::panicked_with(c, "move failed")) << name(k);
    // The receiver must then get 1, 3 and `Empty`: the failed 2 may leave neither a value nor a
    // gap that blocks what was sent after it.
    ASSERT_TRUE(tx.send(Fragile(3)).is_ok());
    EXPECT_EQ(rx.recv().unwrap().v, 1) << name(k);
    EXPECT_EQ(rx.recv().unwrap().v, 3) << name(k);
    EXPECT_EQ(rx.try_recv().unwrap_err(), TryRecvError::Empty) << name(k);
  }
}

}  // namespace
