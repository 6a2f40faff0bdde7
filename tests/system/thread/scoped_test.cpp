// Scoped threads: borrowing from the caller, the wait at the end of the scope, and how panics
// of the threads and of the scope's own closure come out.
#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/panicking.h"
#include "vrel/system/thread/builder.h"
#include "vrel/system/thread/scoped.h"
#include "vrel/system/thread/sleep.h"
#include "tests/support/panic.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace vrel;

namespace {

// Checks that scoped threads may use the caller's locals by reference because the scope does not
// end before they do. A value travels out either through a joined handle and the closure's return,
// or through a captured local read after the scope. Panics follow an order of precedence: the
// closure's own comes first, then a general one for threads nobody joined, while a joined thread's
// panic goes to the joiner alone.
TEST(Scope, ThreadsBorrowAndTheScopeReturnsTheClosuresValue) {
  Vec<int> data = {1, 2, 3, 4};
  int sum = 0;
  std::atomic<int> visits{0};
  const int got = thread::scope([&](const thread::Scope& s) {
    thread::ScopedJoinHandle<int> first = s.spawn([&] { return data[0] + data[1]; });
    s.spawn([&] { sum = data[2] + data[3]; });  // released unjoined: the scope still waits
    for (int i = 0; i < 4; ++i) s.spawn([&] { ++visits; });
    return std::move(first).join().unwrap();
  });
  EXPECT_EQ(got, 3);
  EXPECT_EQ(sum, 7);
  EXPECT_EQ(visits, 4);
}

// The closure returns at once while its thread sleeps 30 ms, so `done` is true only if the scope
// waited.
TEST(Scope, WaitsForThreadsThatOutliveTheClosure) {
  std::atomic<bool> done{false};
  thread::scope([&](const thread::Scope& s) {
    s.spawn([&] {
      thread::sleep_ms(30);
      done = true;
    });
  });
  EXPECT_TRUE(done);
}

TEST(Scope, AnUnjoinedPanicMakesTheScopePanic) {
  std::atomic<bool> other_finished{false};
  vrel_test::Caught c = vrel_test::catch_panic([&] {
    thread::scope([&](const thread::Scope& s) {
      s.spawn([] { panicking::panic("scoped failure", Location{}); });
      s.spawn([&] {
        // The delay makes it likely that the other thread has already panicked, so the scope must
        // keep waiting after a failure.
        thread::sleep_ms(20);
        other_finished = true;
      });
    });
  });
  // The scope panics with its own text; the thread's original message is found only in the
  // captured report.
  EXPECT_TRUE(vrel_test::panicked_with(c, "a scoped thread panicked"));
  EXPECT_NE(c.report.find("panicked at 'scoped failure', "), std::string::npos) << c.report;
  EXPECT_TRUE(other_finished);
}

TEST(Scope, AJoinedPanicIsHandled) {
  std::string message;
  thread::scope([&](const thread::Scope& s) {
    vrel_test::catch_panic([&] {
      Result<Unit, AnyBox> r = std::move(s.spawn([] { panicking::panic("taken by join", Location{}); })).join();
      // A failed assertion leaves only this inner closure; `message` then stays empty and the
      // check after the scope fails too.
      ASSERT_TRUE(r.is_err());
      message = vrel_test::payload_message(r.unwrap_err_unchecked());
    });
  });
  EXPECT_EQ(message, "taken by join");
}

TEST(Scope, TheClosuresOwnPanicComesOutAfterTheThreadsFinished) {
  std::atomic<bool> finished{false};
  vrel_test::Caught c = vrel_test::catch_panic([&] {
    thread::scope([&](const thread::Scope& s) {
      s.spawn([&] {
        thread::sleep_ms(20);
        finished = true;
      });
      // A second failure competes with the closure's own, and must not replace it in what the
      // caller catches.
      s.spawn([] { panicking::panic("thread failure", Location{}); });
      panicking::panic("closure failure", Location{});
    });
  });
  EXPECT_TRUE(vrel_test::panicked_with(c, "closure failure"));
  EXPECT_TRUE(finished);
}

TEST(Scope, BuilderSpawnsNamedScopedThreads) {
  int seen = 0;
  std::string name;
  thread::scope([&](const thread::Scope& s) {
    // `spawn_scoped` can fail, so `h` is a result that is unwrapped before joining. The thread
    // writes the plain `name` and `seen`, and the join orders those writes before the read after
    // the scope.
    auto h = thread::Builder::new_().name(String::from("scoped")).spawn_scoped(s, [&] {
      name = vrel_test::str(*thread::current().name());
      return ++seen;
    });
    EXPECT_EQ(std::move(h).unwrap().join().unwrap(), 1);
    EXPECT_EQ(vrel_test::show<"{:?}">(thread::Builder::new_().spawn_scoped(s, [] {}).unwrap()), "ScopedJoinHandle { .. }");
  });
  EXPECT_EQ(name, "scoped");
}

}  // namespace
