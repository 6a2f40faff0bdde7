// The thread identity record: IDs, names, the per-thread record, the parker on one thread.
#include "vrel/alloc/fmt.h"
#include "vrel/alloc/string.h"
#include "vrel/core/fmt/front.h"
#include "vrel/system/sys_common/thread_info.h"
#include "vrel/system/thread/local/local_key.h"
#include "vrel/system/thread/thread.h"
#include "tests/support/panic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace vrel;

namespace {

std::string str(Str s) { return std::string(s.data(), s.len()); }

TEST(ThreadId, IncreasingAndNeverReused) {
  thread::ThreadId a = thread::ThreadId::new_();
  thread::ThreadId b = thread::ThreadId::new_();
  EXPECT_LT(a, b);
  EXPECT_NE(a.as_u64(), 0u);
  EXPECT_EQ(str(format<"{:?}">(a)), "ThreadId(" + std::to_string(a.as_u64()) + ")");
}

TEST(Thread, NamesAndDebug) {
  thread::Thread named = thread::Thread::new_(Some(String::from("worker")));
  EXPECT_EQ(str(*named.name()), "worker");
  EXPECT_EQ(named.cname()->to_bytes_with_nul().len(), 7u);
  EXPECT_EQ(str(format<"{:?}">(named)),
            "Thread { id: ThreadId(" + std::to_string(named.id().as_u64()) + "), name: Some(\"worker\") }");

  thread::Thread unnamed = thread::Thread::new_(None);
  EXPECT_TRUE(unnamed.name().is_none());
  EXPECT_TRUE(unnamed.cname().is_none());
  EXPECT_NE(unnamed.id(), named.id());

  thread::Thread copy = named;  // shares the record
  EXPECT_TRUE(thread::Thread::ptr_eq(copy, named));

  VREL_EXPECT_PANIC_CAUGHT(
      (void)thread::Thread::new_(Some(String::from("a\0b"))),
      "thread name may not contain interior null bytes: NulError(1, [97, 0, 98])");
}

TEST(Current, MadeOnDemandAndStablePerThread) {
  thread::Thread a = thread::current();
  thread::Thread b = thread::current();
  EXPECT_TRUE(thread::Thread::ptr_eq(a, b));
  EXPECT_TRUE(a.name().is_none());  // not started by the runtime
  // Not started by the runtime either: no guard range.
  EXPECT_TRUE(sys_common::thread_info::stack_guard().is_none());

  thread::ThreadId other{thread::ThreadId::new_()};
  std::thread([&] { other = thread::current().id(); }).join();
  EXPECT_GT(other, a.id());
  // The record exists: setting it again is refused.
  VREL_EXPECT_PANIC_CAUGHT(sys_common::thread_info::set(None, thread::Thread::new_(None)),
                           "assertion failed: c.borrow().is_none()");
}

TEST(ThreadInfo, SetOnAFreshThread) {
  std::thread([] {
    thread::Thread t = thread::Thread::new_(Some(String::from("set")));
    sys_common::thread_info::set(sys_common::thread_info::Guard{0x1000, 0x2000}, t);
    EXPECT_TRUE(thread::Thread::ptr_eq(thread::current(), t));
    EXPECT_EQ(*sys_common::thread_info::stack_guard(), (sys_common::thread_info::Guard{0x1000, 0x2000}));
  }).join();
}

struct AsksForCurrent {
  ~AsksForCurrent() { (void)thread::current(); }
};

// The record goes with the thread's other local values, in the order they were first used: a
// value used after it is destroyed after it, and can no longer ask.
TEST(CurrentDeathTest, AfterTheRecordIsGone) {
  VREL_EXPECT_PANIC(std::thread([] {
                      (void)thread::current();
                      VREL_THREAD_LOCAL(LATE, AsksForCurrent, AsksForCurrent{});
                      LATE.with([](AsksForCurrent&) {});
                    }).join(),
                    "use of std::thread::current() is not possible after the thread's local data has been destroyed");
}

TEST(Parker, OneStoredNotification) {
  thread::Thread me = thread::current();
  // Any number of unparks before a park: exactly one park returns at once.
  me.unpark();
  me.unpark();
  thread::park();
  const auto start = std::chrono::steady_clock::now();
  thread::park_timeout(time::Duration::from_millis(30));  // nothing pending: times out
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));

  // A zero time-out returns at once and consumes a pending notification.
  me.unpark();
  thread::park_timeout(time::Duration());
  const auto again = std::chrono::steady_clock::now();
  thread::park_timeout_ms(20);
  EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(15));
}

}  // namespace
