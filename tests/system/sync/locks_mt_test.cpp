// Locks and condition variables across real threads: exclusion, poisoning by a panicking
// holder, the reentrant mutex's counting, readers together, notifications and time-outs.
#include "vrel/alloc/sync/arc.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/sync/condvar.h"
#include "vrel/system/sync/mutex.h"
#include "vrel/system/sync/remutex.h"
#include "vrel/system/sync/rwlock.h"
#include "vrel/system/sync/static_mutex.h"
#include "tests/support/panic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace vrel;
using namespace vrel::sync;
using vrel_test::panics;
using vrel_test::raise_panic;
using time::Duration;

namespace {

// Four threads of 5000 rounds each must leave both counters at 20000. An increment lost through
// overlapping holders would show as a smaller total, since neither counter is atomic.
TEST(MutexThreads, ExcludesAndCounts) {
  Mutex<u64> m(0);
  static StaticMutex S;
  u64 plain = 0;  // guarded by S
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        // The temporary guard dies at the semicolon, so `m` is already free when `S` is taken and
        // the two locks are never held together.
        ++*m.lock().unwrap();
        StaticMutexGuard g = S.lock();
        ++plain;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(*m.lock().unwrap(), 20000u);
  EXPECT_EQ(plain, 20000u);
}

TEST(MutexThreads, PanickingHolderPoisonsForTheNextLocker) {
  Arc<Mutex<std::vector<int>>> m = Arc<Mutex<std::vector<int>>>::make(std::vector<int>{1});
  // Joined at once, so the poisoning is complete before the main thread looks at the flag or the
  // second thread locks.
  std::thread([m] {
    EXPECT_EQ(panics([&] {
                auto g = (*m).lock().unwrap();
                g->push_back(2);
                raise_panic("holder died");
              }),
              "holder died");
  }).join();
  EXPECT_TRUE((*m).is_poisoned());
  std::thread([m] {
    LockResult<MutexGuard<std::vector<int>>> r = (*m).lock();
    ASSERT_TRUE(r.is_err());
    // The error carries the guard, so the mutex is held from here to the end of the lambda, just
    // as after a successful lock.
    MutexGuard<std::vector<int>> g = std::move(r).unwrap_err_unchecked().into_inner();
    EXPECT_EQ(*g, (std::vector<int>{1, 2}));  // the data, as the holder left it
  }).join();
}

TEST(MutexThreads, ReleaseByAnAlreadyPanickingThreadDoesNotPoison) {
  Mutex<int> m(0);
  std::thread([&] {
    struct LocksInDestructor {
      const Mutex<int>* m;
      ~LocksInDestructor() { ++*m->lock().unwrap(); }
    };
    // The panic starts before the destructor of `d` takes the lock. Poisoning needs a panic that
    // begins while the guard is held, so this release leaves the flag clear although it happens
    // during unwinding.
    EXPECT_TRUE(panics([&] {
      LocksInDestructor d{&m};
      raise_panic("unwinding");
    }));
  }).join();
  EXPECT_FALSE(m.is_poisoned());
  EXPECT_EQ(*m.lock().unwrap(), 1);
}

struct Seen {
  mutable std::atomic<int> v{0};  // changed through the shared access a guard gives
};

TEST(ReentrantMutexThreads, OtherThreadWaitsForTheLastUnlock) {
  static ReentrantMutex<Seen> m(std::in_place);
  m.init();
  // Declared outside the block so that the join comes after `first` is released; joining while
  // still holding `m` would deadlock.
  std::thread other;
  {
    ReentrantMutexGuard<Seen> first = m.lock();
    {
      ReentrantMutexGuard<Seen> second = m.lock();  // the holder gets in again
      // Started at a hold count of two. The end of this inner scope drops it to one, which must
      // not let the other thread in.
      other = std::thread([] {
        ReentrantMutexGuard<Seen> g = m.lock();
        g->v.store(1);
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(first->v.load(), 0);  // still held once: the other thread is waiting
  }
  other.join();
  EXPECT_EQ(m.lock()->v.load(), 1);
}

TEST(RwLockThreads, ReadersHoldTogetherWritersAlone) {
  RwLock<int> l(0);
  // `inside` falls again when a reader leaves, but `arrived` only grows, so a reader still looping
  // sees that the other one came even if it has already gone.
  std::atomic<int> inside{0}, arrived{0}, most{0};
  auto reader = [&] {
    auto g = l.read().unwrap();
    const int now = ++inside;
    ++arrived;
    int seen = most.load();
    // Raises `most` to `now` unless it is already as high. A failed exchange reloads `seen`, so
    // the loop ends as soon as another reader has stored an equal or larger count.
    while (seen < now && !most.compare_exchange_weak(seen, now)) {
    }
    // Stay until the other reader got in too (bounded, should the lock wrongly exclude it).
    for (int i = 0; i < 2000 && arrived.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
    --inside;
  };
  std::thread a(reader), b(reader);
  a.join();
  b.join();
  EXPECT_EQ(most.load(), 2);

  std::vector<std::thread> ws;
  for (int t = 0; t < 4; ++t)
    ws.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        // True for 500 of the 2000 rounds, so four threads make 2000 increments in all, starting
        // from the 0 that the readers above left untouched.
        if (i % 4 == 0) {
          auto w = l.write().unwrap();
          ++*w;
        } else {
          auto r = l.read().unwrap();
          EXPECT_GE(*r, 0);
        }
      }
    });
  for (auto& t : ws) t.join();
  EXPECT_EQ(*l.read().unwrap(), 2000);
}

TEST(RwLockThreads, PanickingWriterPoisons) {
  RwLock<int> l(1);
  std::thread([&] {
    EXPECT_TRUE(panics([&] {
      auto w = l.write().unwrap();
      *w = 5;
      raise_panic("writer died");
    }));
  }).join();
  EXPECT_TRUE(l.is_poisoned());
  EXPECT_EQ(*std::move(l.read()).unwrap_err_unchecked().into_inner(), 5);
}

struct Shared {
  Mutex<int> m{0};
  Condvar cv;
};

TEST(CondvarThreads, NotifiedWaitersWake) {
  Shared s;
  std::vector<std::thread> ws;
  for (int t = 0; t < 3; ++t)
    ws.emplace_back([&] {
      // The condition is checked under the mutex, so a thread that gets here only after the value
      // became 1 passes without waiting and cannot miss the notification.
      auto g = s.cv.wait_while(s.m.lock().unwrap(), [](int& v) { return v == 0; }).unwrap();
      EXPECT_EQ(*g, 1);
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  *s.m.lock().unwrap() = 1;
  s.cv.notify_all();
  for (auto& t : ws) t.join();

  // One at a time with notify_one: a producer hands over ten values.
  std::thread consumer([&] {
    // The value says whose turn it is: the producer turns 1 into 2, the consumer answers -2, the
    // producer writes 3, and so on until -11. Each value lets exactly one side proceed, so the two
    // never wait at the same time and `notify_one` always suffices.
    for (int want = 2; want <= 11; ++want) {
      auto g = s.cv.wait_while(s.m.lock().unwrap(), [&](int& v) { return v != want; }).unwrap();
      *g = -want;
      s.cv.notify_one();
    }
  });
  for (int v = 2; v <= 11; ++v) {
    auto g = s.cv.wait_while(s.m.lock().unwrap(), [&](int& x) { return x != 1 && x != -(v - 1); }).unwrap();
    *g = v;
    s.cv.notify_one();
  }
  consumer.join();
  EXPECT_EQ(*s.m.lock().unwrap(), -11);
}

TEST(CondvarThreads, ZeroTimeoutReportsTimeOutEvenWhenNotified) {
  Shared s;
  std::atomic<bool> stop{false};
  std::thread notifier([&] {
    while (!stop.load()) s.cv.notify_all();
  });
  auto g = s.m.lock().unwrap();
  for (int i = 0; i < 200; ++i) {
    auto r = s.cv.wait_timeout(std::move(g), Duration::ZERO).unwrap();
    EXPECT_TRUE(r.second.timed_out());
    g = std::move(r.first);
  }
  stop = true;
  // `g` is still held here, which is harmless because the notifier never takes the mutex.
  notifier.join();
}

TEST(CondvarThreads, TwoThousandYearWaitIsCappedAndWakes) {
  Shared s;
  std::atomic<bool> waiting{false};
  // Both start as timed out, so the checks at the end pass only if the waiter has overwritten
  // them.
  WaitTimeoutResult plain(true), looped(true);
  std::thread waiter([&] {
    auto g = s.m.lock().unwrap();
    waiting = true;
    const Duration years_2000 = Duration::from_secs(2000ull * 365 * 24 * 3600);
    auto r = s.cv.wait_timeout(std::move(g), years_2000).unwrap();  // returns at the notification
    plain = r.second;
    // The value 1 keeps this wait going and 2 ends it. Should 2 already be stored on entry, it
    // returns without waiting, also not timed out.
    auto w = s.cv.wait_timeout_while(std::move(r.first), Duration::MAX, [](int& v) { return v < 2; }).unwrap();
    looped = w.second;
  });
  while (!waiting.load()) std::this_thread::yield();
  // The waiter holds the mutex until it waits: once this lock succeeds, it is waiting.
  for (int v = 1; v <= 2; ++v) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    *s.m.lock().unwrap() = v;
    s.cv.notify_all();
  }
  waiter.join();
  EXPECT_FALSE(plain.timed_out());
  EXPECT_FALSE(looped.timed_out());
}

TEST(CondvarThreads, TimedWaitWhileTimesOut) {
  Shared s;
  // Taken before the lock and the wait, so the measured span covers the whole 30 ms. Nobody
  // changes the value, so the condition holds until the time-out.
  const auto t0 = std::chrono::steady_clock::now();
  auto r = s.cv.wait_timeout_while(s.m.lock().unwrap(), Duration::from_millis(30), [](int& v) { return v == 0; })
               .unwrap();
  EXPECT_TRUE(r.second.timed_out());
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));
}

TEST(CondvarThreads, WaitOnAPoisonedMutexHandsBackThePoisonError) {
  Arc<Shared> s = Arc<Shared>::make();
  std::thread([s] {
    EXPECT_TRUE(panics([&] {
      auto g = s->m.lock().unwrap();
      raise_panic("x");
    }));
  }).join();
  auto g = ignore_poison(s->m.lock());
  // Waiting gives the mutex up and takes it again, and the poison flag is still set then. The
  // error therefore holds the same pair of guard and time-out result that a success would.
  auto r = s->cv.wait_timeout(std::move(g), Duration::from_millis(1));
  ASSERT_TRUE(r.is_err());
  auto w = std::move(r).unwrap_err_unchecked().into_inner();
  EXPECT_TRUE(w.second.timed_out());
}

TEST(CondvarThreads, SecondMutexPanicsOnAnotherThreadToo) {
  // In this style GoogleTest runs the test binary afresh for the child process instead of
  // continuing from a bare fork, which suits statements that start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VREL_EXPECT_PANIC(
      {
        Shared s;
        Mutex<int> other(0);
        std::thread([&] { (void)s.cv.wait_timeout(s.m.lock().unwrap(), Duration::ZERO).unwrap(); }).join();
        (void)s.cv.wait_timeout(other.lock().unwrap(), Duration::ZERO);
      },
      "attempted to use a condition variable with two mutexes");
}

TEST(RwLockThreads, OwnDeadlockPanicsOnAnyThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VREL_EXPECT_PANIC(std::thread([] {
                      RwLock<int> l(0);
                      auto r = l.read().unwrap();
                      // No unwrap is needed: the call itself panics, because this same thread
                      // holds the read lock it would wait for.
                      auto w = l.write();
                    }).join(),
                    "rwlock write lock would result in deadlock");
  VREL_EXPECT_PANIC(std::thread([] {
                      RwLock<int> l(0);
                      auto w = l.write().unwrap();
                      auto r = l.read();
                    }).join(),
                    "rwlock read lock would result in deadlock");
}

}  // namespace
