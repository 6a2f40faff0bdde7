// Spawning closures: what `join` hands back, what the new thread is set up with (identity,
// name, stack, output capture), how a panic there is reported and contained, the builder, and
// what becomes of the closure when no thread can be started.
#include "vrel/alloc/string.h"
#include "vrel/alloc/sync/arc.h"
#include "vrel/core/panicking.h"
#include "vrel/system/io/capture.h"
#include "vrel/system/sync/mutex.h"
#include "vrel/system/thread/builder.h"
#include "vrel/system/thread/spawn.h"
#include "vrel/system/thread/thread.h"
#include "tests/support/drop_probe.h"
#include "tests/support/panic.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace vrel;
using vrel_test::show;

namespace {

// Follows a closure from spawner to new thread and back. The handle's `join` consumes the handle
// and yields either the closure's value or the panic payload. The new thread also inherits the
// spawner's output capture, so its panic report can be read here. Locals captured by reference
// must outlive the thread, which the tests ensure by joining or by waiting for a counter.
TEST(Spawn, JoinGivesTheValue) {
  EXPECT_EQ(std::move(thread::spawn([] { return 6 * 7; })).join().unwrap(), 42);
  // Nothing returned: `Unit`. A move-only value comes back whole.
  bool ran = false;
  // `ran` can be a plain bool because `join` orders the thread's write before the read below.
  Result<Unit, AnyBox> u = std::move(thread::spawn([&] { ran = true; })).join();
  EXPECT_TRUE(u.is_ok());
  EXPECT_TRUE(ran);
  Box<int> b = std::move(thread::spawn([] { return Box<int>::make(9); })).join().unwrap();
  EXPECT_EQ(*b, 9);
}

TEST(Spawn, TheThreadHasItsOwnIdentity) {
  thread::JoinHandle<thread::Thread> h = thread::spawn([] { return thread::current(); });
  // Cloned before the join, which consumes the handle.
  const thread::Thread handle_side = h.thread().clone();
  thread::Thread inside = std::move(h).join().unwrap();
  EXPECT_TRUE(thread::Thread::ptr_eq(handle_side, inside));
  EXPECT_GT(inside.id(), thread::current().id());
  EXPECT_TRUE(inside.name().is_none());
}

// Runs `f` with this thread's output captured; the captured text.
template <class F>
std::string captured(F&& f) {
  // Installs a fresh buffer and puts the earlier capture back afterwards, so captures can nest.
  // `f` must return normally for that, hence the panics below happen in spawned threads and come
  // back as results.
  io::LocalStream buf = io::LocalStream::make();
  Option<io::LocalStream> prev = io::set_output_capture(Some(buf.clone()));
  f();
  (void)io::set_output_capture(std::move(prev));
  // A panic while the buffer was locked would poison the mutex; the text is wanted all the same.
  auto g = sync::ignore_poison(buf->lock());
  return std::string(reinterpret_cast<const char*>(g->as_ptr()), g->len());
}

TEST(Spawn, APanicEndsOnlyThatThreadAndIsReportedWithItsName) {
  // Starts as `Ok`, so the error checked below can only have come from `join`.
  Result<int, AnyBox> r = Ok(0);
  // The spawner's capture is the thread's too: the report lands there.
  std::string report = captured([&] {
    // The body never returns a value, so without the explicit `int` the result would be of the
    // `Unit` kind and not fit `r`.
    r = std::move(thread::Builder::new_().name(String::from("worker")).spawn([]() -> int {
                    panicking::panic("worker gave up", Location{});
                  }).unwrap())
            .join();
  });
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(vrel_test::payload_message(r.unwrap_err_unchecked()), "worker gave up");
  EXPECT_NE(report.find("thread 'worker' panicked at 'worker gave up', "), std::string::npos) << report;

  report = captured([&] {
    Result<Unit, AnyBox> u = std::move(thread::spawn([] { VREL_PANIC("unnamed {}", 7); })).join();
    EXPECT_TRUE(u.is_err());
  });
  EXPECT_NE(report.find("thread '<unnamed>' panicked at 'unnamed 7', "), std::string::npos) << report;
  // The other threads' panics must not mark this one as panicking.
  EXPECT_FALSE(thread::panicking());
}

TEST(Spawn, CaptureIsCarriedOverAndStaysTheSpawnersToo) {
  io::LocalStream buf = io::LocalStream::make();
  Option<io::LocalStream> prev = io::set_output_capture(Some(buf.clone()));
  bool child_has_capture = false;
  std::move(thread::spawn([&] {
    // Setting `None` hands back what was installed, which is how the child inspects its capture.
    // It empties only the child's slot; the same exchange in the spawner must still find `buf`.
    Option<io::LocalStream> c = io::set_output_capture(None);
    child_has_capture = c.is_some() && Arc<sync::Mutex<Vec<u8>>>::ptr_eq(*c, buf);
  })).join().unwrap();
  Option<io::LocalStream> still = io::set_output_capture(std::move(prev));
  EXPECT_TRUE(child_has_capture);
  ASSERT_TRUE(still.is_some());
  EXPECT_TRUE(Arc<sync::Mutex<Vec<u8>>>::ptr_eq(*still, buf));
}

TEST(Builder, NameStackSizeAndDebug) {
  thread::Builder b = thread::Builder::new_();
  EXPECT_EQ(show<"{:?}">(b), "Builder { name: None, stack_size: None }");
  // The setters change `b` in place, so the chained result can be dropped. 256 * 1024 is the
  // 262144 shown below.
  b.name(String::from("io-worker")).stack_size(256 * 1024);
  EXPECT_EQ(show<"{:?}">(b), "Builder { name: Some(\"io-worker\"), stack_size: Some(262144) }");

  struct Seen {
    std::string name;
    std::string host_name;
    size_t stack = 0;
  };
  // Everything is gathered inside the new thread and returned by value, as the pthread queries
  // describe the calling thread.
  Seen seen = std::move(std::move(b).spawn([] {
                          Seen s;
                          s.name = vrel_test::str(*thread::current().name());
                          char host[32] = {0};
                          // The buffer exceeds the 16 bytes Linux allows a thread name, terminator
                          // included, so the call cannot fail for lack of room.
                          pthread_getname_np(pthread_self(), host, sizeof host);
                          s.host_name = host;
                          pthread_attr_t a;
                          pthread_getattr_np(pthread_self(), &a);
                          void* addr;
                          pthread_attr_getstack(&a, &addr, &s.stack);
                          // `pthread_getattr_np` may allocate inside the attribute object, so it
                          // has to be destroyed.
                          pthread_attr_destroy(&a);
                          return s;
                        }).unwrap())
                  .join()
                  .unwrap();
  EXPECT_EQ(seen.name, "io-worker");
  EXPECT_EQ(seen.host_name, "io-worker");
  EXPECT_EQ(seen.stack, 256u * 1024);
}

TEST(Builder, ALongNameIsKeptWholeByTheLibrary) {
  // The name has 40 characters while Linux keeps 15, so the whole text can only come from the
  // library's own record.
  std::string name = std::move(thread::Builder::new_()
                                   .name(String::from("a-thread-name-longer-than-the-host-keeps"))
                                   .spawn([] { return vrel_test::str(*thread::current().name()); })
                                   .unwrap())
                         .join()
                         .unwrap();
  EXPECT_EQ(name, "a-thread-name-longer-than-the-host-keeps");
}

TEST(Builder, NulInTheNamePanicsInTheSpawner) {
  // The check happens before any thread starts, so the caller gets the panic. The error holds the
  // position of the null byte, 1, and the three bytes of the name.
  VREL_EXPECT_PANIC_CAUGHT((void)thread::Builder::new_().name(String::from("a\0b")).spawn([] {}),
                           "thread name may not contain interior null bytes: NulError(1, [97, 0, 98])");
}


TEST(Builder, NoThreadMeansTheClosureIsReleasedUnrunAndTheErrorReturned) {
  std::atomic<int> ran{0}, destroyed{0};
  // A stack of 2^62 bytes cannot be mapped, which makes thread creation fail in the host. The
  // probe moves into the closure and counts its release.
  io::Result<thread::JoinHandle<Unit>> r =
      thread::Builder::new_().stack_size(usize{1} << 62).spawn([p = vrel_test::DropProbe(&ran, &destroyed)] { ++*p.ran; });
  ASSERT_TRUE(r.is_err());
  EXPECT_TRUE(r.unwrap_err_unchecked().raw_os_error().is_some());
  EXPECT_EQ(ran, 0);
  // Exactly one release: zero would mean a leaked closure, two a double release.
  EXPECT_EQ(destroyed, 1);

}

TEST(JoinHandle, ReleasedUnjoinedTheThreadRunsOnAndItsResultIsReleased) {
  std::atomic<int> ran{0}, destroyed{0};
  std::atomic<bool> go{false};
  {
    // The thread spins until `go` is set, so it is certain to be running when `is_finished` is
    // checked and when the handle is released.
    thread::JoinHandle<vrel_test::DropProbe> h = thread::spawn([&] {
      while (!go) std::this_thread::yield();
      ++ran;
      return vrel_test::DropProbe(&ran, &destroyed);
    });
    EXPECT_FALSE(h.is_finished());
    EXPECT_EQ(show<"{:?}">(h), "JoinHandle { .. }");
  }
  go = true;
  // With no handle left to join, the test polls for up to 2000 waits of 1 ms. The wait also keeps
  // the captured locals alive until the thread has used them.
  for (int i = 0; i < 2000 && destroyed == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(destroyed, 1);
}

TEST(JoinHandle, IsFinishedOnceTheClosureIsDone) {
  thread::JoinHandle<int> h = thread::spawn([] { return 1; });
  // Polling is bounded so that a flag that is never set fails the test instead of hanging it.
  for (int i = 0; i < 2000 && !h.is_finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(h.is_finished());
  EXPECT_EQ(std::move(h).join().unwrap(), 1);
}

}  // namespace
