// The platform's threads: creation with its stack-size rules and its failure, joining,
// naming, sleeping through signals, the processor count.
#include "vrel/alloc/boxed_fn_once.h"
#include "vrel/system/io/error.h"
#include "vrel/system/sys/unix/internal/thread.h"
#include "vrel/system/sys/unix/thread.h"
#include "tests/support/drop_probe.h"
#include "tests/support/panic.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace vrel;
using sys::unix::thread::Thread;

namespace {

// The calling thread's usable stack size.
struct StackSeen {
  // Stays 0 if the attributes cannot be read, which matches none of the expected sizes.
  size_t size = 0;
};
// Must run on the thread being measured. `pthread_getattr_np` fills in an attribute object that
// may own memory, so it is destroyed after a successful call.
StackSeen look_at_stack() {
  StackSeen s;
  pthread_attr_t a;
  if (pthread_getattr_np(pthread_self(), &a) == 0) {
    void* addr;
    pthread_attr_getstack(&a, &addr, &s.size);
    pthread_attr_destroy(&a);
  }
  return s;
}

// The body writes to `seen` by reference; joining before the return keeps that reference valid and
// makes the written value visible here.
StackSeen run_with_stack(usize request) {
  StackSeen seen;
  io::Result<Thread> t = Thread::new_(request, BoxFnOnce::make([&] { seen = look_at_stack(); }));
  EXPECT_TRUE(t.is_ok());
  std::move(t).unwrap().join();
  return seen;
}

TEST(PlatformThread, StackIsAtLeastTheHostMinimum) {
  const usize min = sys::unix::thread::min_stack_size();
  EXPECT_EQ(min, static_cast<usize>(sysconf(_SC_THREAD_STACK_MIN)));
  struct Case {
    usize request;
    usize expect;
  } cases[] = {{0, min}, {4096, min}, {min, min}, {256 * 1024, 256 * 1024}, {2 * 1024 * 1024, 2 * 1024 * 1024}};
  // Requests below the minimum, 0 included, are raised to it; the larger ones must come out exact,
  // with nothing added or taken off.
  for (const Case& c : cases) EXPECT_EQ(run_with_stack(c.request).size, c.expect) << "request " << c.request;
}


TEST(PlatformThread, RefusedCreationReleasesTheBodyUnrun) {
  std::atomic<int> ran{0}, destroyed{0};
  // The host accepts the attribute but cannot map a stack of a quarter of the address space.
  io::Result<Thread> t = Thread::new_(usize{1} << 62, BoxFnOnce::make(vrel_test::DropProbe(&ran, &destroyed)));
  ASSERT_TRUE(t.is_err());
  // The error carries a platform number, so it comes from the refused call and is not one made up
  // by the library.
  EXPECT_TRUE(t.unwrap_err_unchecked().raw_os_error().is_some());
  EXPECT_EQ(ran, 0);
  // The box had already been handed over when creation failed, so its body must be destroyed
  // exactly once without having been called.
  EXPECT_EQ(destroyed, 1);
}

TEST(PlatformThread, ReleasingWithoutJoinDetaches) {
  std::atomic<int> ran{0}, destroyed{0};
  std::atomic<bool> go{false};
  {
    // The probe is moved into the body, while `go` is borrowed from the test. The body cannot
    // finish before `go` is set, so the handle is sure to be released while the thread still runs.
    io::Result<Thread> t = Thread::new_(0, BoxFnOnce::make([&, p = vrel_test::DropProbe(&ran, &destroyed)]() mutable {
      while (!go) std::this_thread::yield();
      p();
    }));
    ASSERT_TRUE(t.is_ok());
  }  // detached while still waiting
  go = true;
  // A detached thread cannot be joined, so the test polls for the body's destruction, for 2000
  // steps of at least 1 ms. Waiting on `destroyed` rather than `ran` covers the later of the two
  // events.
  for (int i = 0; i < 2000 && destroyed == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(destroyed, 1);
}

TEST(PlatformThread, JoinFailureIsAPanicWithTheHostsError) {
  // A thread that joins itself: the host refuses with EDEADLK.
  std::string msg;
  std::thread([&] {
    // Wraps the id of the thread it runs on, so `join` targets itself. The outer `std::thread` is
    // still joined normally, which also makes `msg` readable afterwards.
    Thread self = Thread::from_id(static_cast<u64>(pthread_self()));
    vrel_test::Caught c = vrel_test::catch_panic([&] { std::move(self).join(); });
    msg = c.message;
  }).join();
  EXPECT_EQ(msg, "failed to join thread: " + std::string(strerror(EDEADLK)) + " (os error " + std::to_string(EDEADLK) + ")");
}

// A host that takes only whole pages: the first attempt fails with EINVAL, the retry is
// rounded up. Anything else is the equality-assertion panic.
int pages_only(void* attr, usize size) noexcept {
  *static_cast<usize*>(attr) = size;
  // The size is stored before it is judged, so `applied` shows the last size tried, even a refused
  // one.
  return size % 4096 == 0 ? 0 : EINVAL;
}
// Refuses rounded sizes too, so the retry fails as well and its error reaches the assertion.
int refuses(void*, usize) noexcept { return EINVAL; }
int out_of_memory(void*, usize) noexcept { return ENOMEM; }

TEST(PlatformThread, StackSizeRetryRoundsUpToAPage) {
  usize applied = 0;
  // 20000 is not a multiple of 4096 (remainder 3616) and is refused; the retry uses the next
  // multiple, 5 * 4096 = 20480. The return value is the size finally accepted.
  EXPECT_EQ(sys::unix::unix_internal::apply_stack_size(&applied, 20000, 4096, &pages_only), 20480u);
  EXPECT_EQ(applied, 20480u);
  // Already whole pages, so the first attempt succeeds and the size must stay as it is.
  EXPECT_EQ(sys::unix::unix_internal::apply_stack_size(&applied, 8192, 4096, &pages_only), 8192u);

  const std::string einval = "assertion failed: `(left == right)`\n  left: `" + std::to_string(EINVAL) +
                             "`,\n right: `0`";
  VREL_EXPECT_PANIC_CAUGHT((void)sys::unix::unix_internal::apply_stack_size(&applied, 20000, 4096, &refuses), einval);
  // A size that cannot be rounded up is refused the same way, not wrapped around to a tiny one.
  VREL_EXPECT_PANIC_CAUGHT(
      (void)sys::unix::unix_internal::apply_stack_size(&applied, std::numeric_limits<usize>::max(), 4096, &pages_only),
      einval);
  VREL_EXPECT_PANIC_CAUGHT((void)sys::unix::unix_internal::apply_stack_size(&applied, 8192, 4096, &out_of_memory),
                           "assertion failed: `(left == right)`\n  left: `" + std::to_string(ENOMEM) + "`,\n right: `0`");
}

// The name is set and read back on a short-lived thread, so the test runner's own name does not
// change. `got` is larger than any name Linux keeps, so a cut seen here was not made by this
// buffer.
std::string host_name_of_thread_named(const char* name) {
  char got[64] = {0};
  std::thread([&] {
    Thread::set_name(name);
    pthread_getname_np(pthread_self(), got, sizeof got);
  }).join();
  return got;
}

// Linux keeps 16 bytes for a name, the final NUL included, which leaves 15. A name of exactly 15
// bytes passes whole; one byte more and the platform call would refuse it with ERANGE.
TEST(PlatformThread, SetNameShortensOnlyWhatTheHostKeeps) {
  EXPECT_EQ(host_name_of_thread_named("worker"), "worker");
  EXPECT_EQ(host_name_of_thread_named("exactly-15-byte"), "exactly-15-byte");
  EXPECT_EQ(host_name_of_thread_named("a-much-longer-thread-name"), "a-much-longer-t");
  // Cut before a character that would not fit whole (U+00E9 is two bytes, at bytes 14 and 15).
  EXPECT_EQ(host_name_of_thread_named("fourteen-bytes\xC3\xA9tc"), "fourteen-bytes");
}

// Atomic because the handler runs on the sleeping thread while the test reads the count on its
// own.
std::atomic<int> g_interrupts{0};
void count_signal(int) { ++g_interrupts; }

TEST(PlatformThread, SleepResumesAfterSignalsWithTheTimeLeft) {
  struct sigaction sa {};
  sa.sa_handler = &count_signal;  // no SA_RESTART: the sleep is interrupted
  sigemptyset(&sa.sa_mask);
  struct sigaction old {};
  // Installed before the sleeper starts: SIGUSR1's default action would end the process.
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  g_interrupts = 0;
  std::atomic<bool> asleep{false};
  std::chrono::steady_clock::duration took{};
  std::thread sleeper([&] {
    asleep = true;
    const auto start = std::chrono::steady_clock::now();
    Thread::sleep(time::Duration::from_millis(200));
    took = std::chrono::steady_clock::now() - start;
  });
  while (!asleep) std::this_thread::yield();
  // The signals go out roughly 30, 60 and 90 ms in, well inside the 200 ms sleep. The gaps matter
  // because a signal that is already pending is not queued twice, and the count would then fall
  // short of 3.
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pthread_kill(sleeper.native_handle(), SIGUSR1);
  }
  sleeper.join();
  // Restored only after the join, when no signal can still be on its way to the sleeper.
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(g_interrupts, 3);
  // A sleep that ended at its first signal would take about 30 ms and fail here. The upper bound
  // is wide to allow for a busy machine.
  EXPECT_GE(took, std::chrono::milliseconds(200));
  EXPECT_LT(took, std::chrono::milliseconds(2000));
}

TEST(PlatformThread, ZeroSleepReturnsAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) Thread::sleep(time::Duration());
  // A thousand calls within 50 ms leave 50 microseconds for each on average.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(PlatformThread, AvailableConcurrency) {
  io::Result<num::NonZeroUsize> n = sys::unix::thread::available_concurrency();
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.unwrap_unchecked().get(), static_cast<usize>(sysconf(_SC_NPROCESSORS_ONLN)));

  using sys::unix::unix_internal::concurrency_from;
  // The arguments are the platform's count and the `errno` to go with it. A positive count is used
  // as it is, -1 becomes the error of that number, and 0 has no platform error behind it, so it
  // gets the library's own NotFound message.
  EXPECT_EQ(concurrency_from(8, 0).unwrap_unchecked().get(), 8u);
  io::Result<num::NonZeroUsize> failed = concurrency_from(-1, EINVAL);
  ASSERT_TRUE(failed.is_err());
  EXPECT_EQ(failed.unwrap_err_unchecked().raw_os_error().unwrap_or(0), EINVAL);
  io::Result<num::NonZeroUsize> unknown = concurrency_from(0, 0);
  ASSERT_TRUE(unknown.is_err());
  EXPECT_EQ(unknown.unwrap_err_unchecked().kind(), io::ErrorKind::NotFound);
  EXPECT_EQ(vrel_test::show<"{}">(unknown.unwrap_err_unchecked()),
            "The number of hardware threads is not known for the target platform");
}

}  // namespace
