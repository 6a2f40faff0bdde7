// Lock types on one thread: the poisoning rule with real unwinding, the error and `Debug`
// texts, the creation-failure panic, the read-write lock's own-deadlock panics and the
// time-out arithmetic of condition variables.
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/io/error.h"
#include "vrel/system/panic/panic.h"
#include "vrel/system/sync/condvar.h"
#include "vrel/system/sync/mutex.h"
#include "vrel/system/sync/rwlock.h"
#include "vrel/system/sync/static_mutex.h"
#include "vrel/system/sync/static_rwlock.h"
#include "vrel/system/sys/unix/condvar.h"
#include "vrel/system/sys/unix/mutex.h"
#include "vrel/system/sys/unix/rwlock.h"
#include "tests/support/panic.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

using namespace vrel;
using namespace vrel::sync;
using vrel_test::panics;
using vrel_test::raise_panic;
using vrel_test::show;

namespace {

const std::string POISONED_UNWRAP = "called `Result::unwrap()` on an `Err` value: \"PoisonError { inner: .. }\"";

// Poisons `m` the way a panicking holder does: the guard is released by unwinding.
template <class L>
void poison_by_panic(const L& m) {
  EXPECT_EQ(panics([&] {
              auto g = m.lock().unwrap();
              raise_panic("holder gave up");
            }),
            "holder gave up");
}

TEST(Panicking, FalseUnlessThisThreadIsUnwinding) {
  EXPECT_FALSE(panicking::panicking());
  bool during = false;
  struct Probe {
    bool* out;
    ~Probe() { *out = panicking::panicking(); }
  };
  EXPECT_TRUE(panics([&] {
    Probe p{&during};
    raise_panic("x");
  }));
  EXPECT_TRUE(during);
  EXPECT_FALSE(panicking::panicking());  // the catch point took it back
}

TEST(Mutex, GuardGivesTheValueAndReleasesOnScopeExit) {
  Mutex<std::vector<int>> m(std::vector<int>{1});
  {
    MutexGuard<std::vector<int>> g = m.lock().unwrap();
    g->push_back(2);
    EXPECT_TRUE(m.try_lock().unwrap_err_unchecked().is_would_block());  // held by this very thread
  }
  EXPECT_EQ(*m.try_lock().unwrap(), (std::vector<int>{1, 2}));
  EXPECT_EQ(*m.get_mut().unwrap(), (std::vector<int>{1, 2}));
  EXPECT_FALSE(m.is_poisoned());
  EXPECT_EQ(std::move(m).into_inner().unwrap(), (std::vector<int>{1, 2}));

  // A moved mutex keeps working: its platform lock is in its own block.
  Mutex<int> a(5);
  Mutex<int> b(std::move(a));
  *b.lock().unwrap() += 1;
  EXPECT_EQ(*b.lock().unwrap(), 6);
}

struct PanicsWhenMade {
  explicit PanicsWhenMade(int) { raise_panic("no value"); }
};

TEST(Mutex, ValueThatPanicsWhileMadeLeavesNothingBehind) {
  // The block is given back on the way (the leak checker of the sanitizer run would see it).
  EXPECT_EQ(panics([] { Mutex<PanicsWhenMade> m(std::in_place, 1); }), "no value");
  EXPECT_EQ(panics([] { RwLock<PanicsWhenMade> l(std::in_place, 1); }), "no value");
}

TEST(Mutex, GuardReleasedByUnwindingPoisonsAndTheDataStaysReachable) {
  Mutex<int> m(1);
  EXPECT_EQ(panics([&] {
              auto g = m.lock().unwrap();
              *g = 2;
              raise_panic("holder gave up");
            }),
            "holder gave up");
  EXPECT_TRUE(m.is_poisoned());

  LockResult<MutexGuard<int>> r = m.lock();
  ASSERT_TRUE(r.is_err());
  {
    MutexGuard<int> g = std::move(r).unwrap_err_unchecked().into_inner();
    EXPECT_EQ(*g, 2);
    *g = 3;  // released normally: the flag stays as it is, set
  }
  TryLockResult<MutexGuard<int>> t = m.try_lock();
  ASSERT_TRUE(t.is_err());
  ASSERT_TRUE(t.unwrap_err_unchecked().is_poisoned());
  EXPECT_EQ(*t.unwrap_err_unchecked().poisoned()->get_ref(), 3);
  EXPECT_EQ(*m.get_mut().unwrap_err_unchecked().into_inner(), 3);
  EXPECT_EQ(std::move(m).into_inner().unwrap_err_unchecked().into_inner(), 3);
}

TEST(Mutex, ThreadAlreadyPanickingDoesNotPoison) {
  // Locked and released inside a destructor that runs during unwinding: the thread was already
  // panicking when it took the lock.
  Mutex<int> m(0);
  struct LocksInDestructor {
    const Mutex<int>* m;
    ~LocksInDestructor() { ++*m->lock().unwrap(); }
  };
  EXPECT_TRUE(panics([&] {
    LocksInDestructor d{&m};
    raise_panic("outer");
  }));
  EXPECT_FALSE(m.is_poisoned());
  EXPECT_EQ(*m.lock().unwrap(), 1);

  // The same with the thread marked panicking by hand around lock and release.
  {
    vrel_test::AsIfPanicking p;
    *m.lock().unwrap() = 2;
  }
  EXPECT_FALSE(m.is_poisoned());
}

TEST(Mutex, UnwrapOfPoisonedLockPanics) {
  Mutex<int> m(0);
  poison_by_panic(m);
  VREL_EXPECT_PANIC((void)m.lock().unwrap(), POISONED_UNWRAP);
}

TEST(Mutex, DebugShowsDataOrPlaceholder) {
  Mutex<int> m(5);
  EXPECT_EQ(show<"{:?}">(m), "Mutex { data: 5, poisoned: false, .. }");
  {
    auto g = m.lock().unwrap();
    EXPECT_EQ(show<"{:?}">(m), "Mutex { data: <locked>, poisoned: false, .. }");
    EXPECT_EQ(show<"{:?}">(g), "5");
  }
  poison_by_panic(m);
  EXPECT_EQ(show<"{:?}">(m), "Mutex { data: 5, poisoned: true, .. }");
}

TEST(PoisonError, Texts) {
  EXPECT_EQ(show<"{:?}">(PoisonError<int>(1)), "\"PoisonError { inner: .. }\"");
  EXPECT_EQ(show<"{}">(PoisonError<int>(1)), "poisoned lock: another task failed inside");
  EXPECT_EQ(show<"{:?}">(TryLockError<int>(PoisonError<int>(1))), "\"Poisoned(..)\"");
  EXPECT_EQ(show<"{:?}">(TryLockError<int>::would_block()), "\"WouldBlock\"");
  EXPECT_EQ(show<"{}">(TryLockError<int>::would_block()), "try_lock failed because the operation would block");
  EXPECT_EQ(show<"{}">(TryLockError<int>(PoisonError<int>(1))), "poisoned lock: another task failed inside");
  EXPECT_EQ(show<"{:?}">(WaitTimeoutResult(true)), "WaitTimeoutResult(true)");
  EXPECT_EQ(show<"{:?}">(Condvar()), "Condvar { .. }");
}

TEST(PlatformMutex, CreationFailurePanicsWithTheError) {
  const io::Error e = io::Error::from_raw_os_error(EINVAL);
  VREL_EXPECT_PANIC(sys::unix::unix_internal::creation_failed(EINVAL),
                    "called `Result::unwrap()` on an `Err` value: " + show<"{:?}">(e));
  // A type the platform does not know is refused by the attribute call itself.
  VREL_EXPECT_PANIC(sys::unix::PthreadMutexAttr().settype(INT_MAX),
                    "called `Result::unwrap()` on an `Err` value: " + show<"{:?}">(e));
}

TEST(ReentrantMutex, OwnerLocksAgainAndNeedsAsManyUnlocks) {
  static sys::unix::ReentrantMutex m;
  m.init();
  m.lock();
  EXPECT_TRUE(m.try_lock());
  m.unlock();
  m.unlock();
  EXPECT_TRUE(m.try_lock());
  m.unlock();
}

TEST(StaticMutex, GuardUnlocksAlsoWhenUnwinding) {
  static StaticMutex M;
  { StaticMutexGuard g = M.lock(); }
  EXPECT_TRUE(panics([] {
    StaticMutexGuard g = M.lock();
    raise_panic("x");
  }));
  ASSERT_TRUE(M.try_lock());  // not left locked, and no poisoning
  M.raw_unlock();
}

TEST(RwLock, TwoReadsCountTwoReaders) {
  RwLock<int> l(7);
  {
    auto a = l.read().unwrap();
    auto b = l.read().unwrap();
    EXPECT_EQ(*a + *b, 14);
    EXPECT_TRUE(l.try_write().unwrap_err_unchecked().is_would_block());
    EXPECT_EQ(show<"{:?}">(l), "RwLock { data: 7, poisoned: false, .. }");
  }
  static sys::unix::RWLock raw;
  raw.read();
  raw.read();
  EXPECT_EQ(sys::unix::unix_internal::held_reads(&raw), 2u);
  raw.read_unlock();
  raw.read_unlock();
  EXPECT_EQ(sys::unix::unix_internal::held_reads(&raw), 0u);
  EXPECT_TRUE(raw.try_write());
  raw.write_unlock();
}

TEST(RwLock, ThreadRecordKnowsEveryReadLockItHolds) {
  // Read locks of many distinct locks at once (more than any fixed table would hold), some
  // taken twice, released in an order unlike the taking order.
  constexpr usize N = 100;
  static sys::unix::RWLock raw[N];
  for (usize i = 0; i < N; ++i) raw[i].read();
  raw[0].read();
  raw[57].read();
  for (usize i = 0; i < N; ++i)
    ASSERT_EQ(sys::unix::unix_internal::held_reads(&raw[i]), i == 0 || i == 57 ? 2u : 1u) << i;
  VREL_EXPECT_PANIC_CAUGHT(raw[N - 1].write(), "rwlock write lock would result in deadlock");
  for (usize i = 1; i < N; i += 2) raw[i].read_unlock();
  for (usize i = 0; i < N; i += 2) raw[i].read_unlock();
  raw[0].read_unlock();
  raw[57].read_unlock();
  for (usize i = 0; i < N; ++i) {
    EXPECT_EQ(sys::unix::unix_internal::held_reads(&raw[i]), 0u) << i;
    ASSERT_TRUE(raw[i].try_write()) << i;
    raw[i].write_unlock();
  }

  // The same through the generic lock: its `write` panics instead of waiting for this thread.
  std::vector<RwLock<int>> locks;
  for (usize i = 0; i < N; ++i) locks.emplace_back(static_cast<int>(i));
  {
    std::vector<RwLockReadGuard<int>> held;
    for (const RwLock<int>& l : locks) held.push_back(l.read().unwrap());
    VREL_EXPECT_PANIC_CAUGHT((void)locks[N - 1].write(), "rwlock write lock would result in deadlock");
    VREL_EXPECT_PANIC_CAUGHT((void)locks[0].write(), "rwlock write lock would result in deadlock");
  }
  for (const RwLock<int>& l : locks) EXPECT_TRUE(l.try_write().is_ok());
}

TEST(RwLock, ThreadRecordSumsALockHeldInSeveralPlaces) {
  // `b` takes the second entry while `a` holds the first; once `a` is gone, the next read lock
  // of `b` takes the first and the one after spills, so this thread's read locks of `b` sit in
  // all three places of its record, and each release must find one of them.
  using sys::unix::unix_internal::held_reads;
  static sys::unix::RWLock a, b;
  a.read();
  b.read();
  a.read_unlock();
  b.read();
  b.read();
  EXPECT_EQ(held_reads(&a), 0u);
  EXPECT_EQ(held_reads(&b), 3u);
  for (usize left = 3; left > 0; --left) {
    ASSERT_EQ(held_reads(&b), left);
    VREL_EXPECT_PANIC_CAUGHT(b.write(), "rwlock write lock would result in deadlock");
    b.read_unlock();
  }
  EXPECT_EQ(held_reads(&b), 0u);
  ASSERT_TRUE(b.try_write());
  b.write_unlock();
}

TEST(RwLock, RefusedReadLocksPanicAtTheCallersLocation) {
  // The platform's refusals as the read path receives them (a reader count at the host's limit
  // takes hundreds of millions of read locks): each known one panics with its text at the
  // location handed in, any other result lets the read lock proceed.
  using sys::unix::unix_internal::read_refused;
  static sys::unix::RWLock raw;
  const Location at;
  const std::string where = show<"{}">(at);
  struct Case {
    int result;
    const char* message;
  };
  for (const Case& c : {Case{EAGAIN, "rwlock maximum reader count exceeded"},
                        Case{EDEADLK, "rwlock read lock would result in deadlock"}}) {
    const vrel_test::Caught got = vrel_test::catch_panic([&] { read_refused(raw, c.result, at.file(), at.line(), at.column()); });
    EXPECT_TRUE(vrel_test::panicked_with(got, c.message)) << c.result;
    EXPECT_NE(got.report.find(std::string(c.message) + "', " + where), std::string::npos) << got.report;
  }
  EXPECT_FALSE(panics([&] { read_refused(raw, EINVAL, at.file(), at.line(), at.column()); }));
  ASSERT_TRUE(raw.try_write());

  // The inline read path hands the caller's location through, for the raw lock and the
  // generic one alike.
  const vrel_test::Caught own = vrel_test::catch_panic([&] { raw.read(at); });
  raw.write_unlock();
  EXPECT_NE(own.report.find("deadlock', " + where), std::string::npos) << own.report;
  RwLock<int> l(0);
  const vrel_test::Caught generic = vrel_test::catch_panic([&] {
    auto w = l.write().unwrap();
    (void)l.read(at);
  });
  EXPECT_NE(generic.report.find("deadlock', " + where), std::string::npos) << generic.report;
}

TEST(RwLock, OwnDeadlocksPanic) {
  VREL_EXPECT_PANIC(
      {
        static StaticRWLock l;
        auto w = l.write();
        auto r = l.read();
      },
      "rwlock read lock would result in deadlock");
  VREL_EXPECT_PANIC(
      {
        static StaticRWLock l;
        auto r = l.read();
        auto w = l.write();
      },
      "rwlock write lock would result in deadlock");
  VREL_EXPECT_PANIC(
      {
        static StaticRWLock l;
        auto w = l.write();
        auto w2 = l.write();
      },
      "rwlock write lock would result in deadlock");
  RwLock<int> l(1);
  {
    auto w = l.write().unwrap();
    EXPECT_TRUE(l.try_read().unwrap_err_unchecked().is_would_block());
    EXPECT_EQ(show<"{:?}">(l), "RwLock { data: <locked>, poisoned: false, .. }");
  }
  // The failed attempts left nothing behind.
  EXPECT_EQ(*l.write().unwrap(), 1);
}

TEST(RwLock, DeadlockPanicsCarryTheirTextAsThePayload) {
  // A fixed-text panic: the hook gets the text as a `Str` payload and no format request.
  struct Seen {
    bool message = true;
    std::string payload;
  };
  static Seen seen;
  panic::Hook saved = panic::take_hook();
  panic::set_hook([](const PanicInfo& info) {
    seen.message = info.message().is_some();
    const Str* s = info.payload().downcast_ref<Str>();
    seen.payload = s != nullptr ? std::string(s->data(), s->len()) : "not a Str";
  });
  RwLock<int> a(0), b(0);  // (each is poisoned by its panic)
  auto r1 = panic::catch_unwind([&] {
    auto w = a.write().unwrap();
    (void)a.read();
  });
  const Seen read = seen;
  auto r2 = panic::catch_unwind([&] {
    auto r = b.read().unwrap();
    (void)b.write();
  });
  const Seen write = seen;
  panic::set_hook(std::move(saved));
  EXPECT_TRUE(r1.is_err());
  EXPECT_FALSE(read.message);
  EXPECT_EQ(read.payload, "rwlock read lock would result in deadlock");
  EXPECT_EQ(vrel_test::payload_message(r1.unwrap_err_unchecked()), "rwlock read lock would result in deadlock");
  EXPECT_TRUE(r2.is_err());
  EXPECT_FALSE(write.message);
  EXPECT_EQ(write.payload, "rwlock write lock would result in deadlock");
}

TEST(RwLock, GuardsReleasedByUnwindingPoison) {
  // A read guard and a write guard, each released by unwinding, each poisons a fresh lock.
  RwLock<int> r(1);
  EXPECT_TRUE(panics([&] {
    auto g = r.read().unwrap();
    raise_panic("reader gave up");
  }));
  EXPECT_TRUE(r.is_poisoned());
  EXPECT_EQ(*std::move(r.read()).unwrap_err_unchecked().into_inner(), 1);
  VREL_EXPECT_PANIC((void)r.read().unwrap(), POISONED_UNWRAP);

  RwLock<int> w(1);
  EXPECT_TRUE(panics([&] {
    auto g = w.write().unwrap();
    *g = 2;
    raise_panic("writer gave up");
  }));
  EXPECT_TRUE(w.is_poisoned());
  EXPECT_EQ(*std::move(w.read()).unwrap_err_unchecked().into_inner(), 2);
  EXPECT_EQ(*std::move(w.write()).unwrap_err_unchecked().into_inner(), 2);
  EXPECT_TRUE(w.try_read().unwrap_err_unchecked().is_poisoned());

  // Guards taken by a thread that was already panicking do not poison.
  RwLock<int> quiet(0);
  {
    vrel_test::AsIfPanicking p;
    { auto g = quiet.read().unwrap(); }
    { auto g = quiet.write().unwrap(); }
  }
  EXPECT_FALSE(quiet.is_poisoned());
}

TEST(Condvar, DeadlineArithmetic) {
  using sys::unix::unix_internal::deadline;
  using sys::unix::unix_internal::MAX_WAIT;
  using sys::unix::unix_internal::TIMESPEC_MAX;
  using sys::unix::time::Timespec;
  using time::Duration;
  struct Case {
    i64 sec, usec;
    Duration d;
    Timespec want;
  } cases[] = {
      {100, 0, Duration::ZERO, {100, 0}},
      {100, 999'999, Duration::new_(0, 1), {100, 999'999'001}},
      {100, 999'999, Duration::new_(2, 999'999'999), {103, 999'998'999}},  // carry out of the fraction
      {1'700'000'000, 250'000, MAX_WAIT, {1'700'000'000 + 31'536'000'000, 250'000'000}},
      {INT64_MAX, 999'999, Duration::new_(0, 1), {INT64_MAX, 999'999'001}},
      {INT64_MAX, 999'999, Duration::new_(0, 1000), TIMESPEC_MAX},  // the carry overflows
      {INT64_MAX - 5, 0, Duration::from_secs(6), TIMESPEC_MAX},    // the seconds overflow
      {0, 0, Duration::MAX, {INT64_MAX, 999'999'999}},            // seconds saturate first
      {1, 0, Duration::MAX, TIMESPEC_MAX},
  };
  for (const Case& c : cases) {
    Timespec got = deadline(c.sec, c.usec, c.d);
    EXPECT_EQ(got, c.want) << c.sec << " " << c.usec << " + " << c.d.as_secs() << "." << c.d.subsec_nanos();
  }
  EXPECT_EQ(MAX_WAIT, Duration::from_secs(1000ull * 365 * 24 * 3600));
}

TEST(Condvar, ZeroTimeoutTimesOut) {
  Mutex<int> m(0);
  Condvar cv;
  auto g = m.lock().unwrap();
  for (int i = 0; i < 3; ++i) {
    cv.notify_all();
    auto r = cv.wait_timeout(std::move(g), time::Duration::ZERO).unwrap();
    EXPECT_TRUE(r.second.timed_out());
    g = std::move(r.first);
  }
  auto w = cv.wait_timeout_while(std::move(g), time::Duration::from_millis(5), [](int& v) { return v == 0; }).unwrap();
  EXPECT_TRUE(w.second.timed_out());
  ++*w.first;
  auto done = cv.wait_timeout_while(std::move(w.first), time::Duration::ZERO, [](int& v) { return v == 0; }).unwrap();
  EXPECT_FALSE(done.second.timed_out());  // the condition no longer held: no wait at all
}

TEST(Condvar, BoundToTheFirstMutex) {
  Mutex<int> a(0), b(0);
  Condvar cv;
  {
    auto r = cv.wait_timeout(a.lock().unwrap(), time::Duration::ZERO).unwrap();
    r = cv.wait_timeout(std::move(r.first), time::Duration::ZERO).unwrap();  // the same again: fine
  }
  VREL_EXPECT_PANIC((void)cv.wait_timeout(b.lock().unwrap(), time::Duration::ZERO),
                    "attempted to use a condition variable with two mutexes");
  // A moved mutex is still the same mutex: its platform lock did not move.
  Mutex<int> a2(std::move(a));
  EXPECT_TRUE(cv.wait_timeout(a2.lock().unwrap(), time::Duration::ZERO).unwrap().second.timed_out());
}

}  // namespace
