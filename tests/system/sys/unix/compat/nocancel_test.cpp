// Releasing a descriptor must not act on a pending thread cancellation.
#include "vrel/system/sys/unix/compat/nocancel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> g_stage{0};
std::atomic<bool> g_returned{false};

// Waits (with cancellation disabled) until the cancellation is pending, enables it again, and
// releases a descriptor: a cancellation point there would end the thread inside the call.
extern "C" void* release_with_cancellation_pending(void* arg) {
  int old = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
  g_stage.store(1);
  while (g_stage.load() != 2) {
  }
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &old);
  const int r = vrel::sys::unix::compat::close_nocancel(*static_cast<int*>(arg));
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
  g_returned.store(r == 0);
  return nullptr;
}

TEST(Nocancel, CloseIsNotACancellationPoint) {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, nullptr, &release_with_cancellation_pending, &fd), 0);
  while (g_stage.load() != 1) {
  }
  ASSERT_EQ(pthread_cancel(t), 0);
  g_stage.store(2);
  void* result = nullptr;
  ASSERT_EQ(pthread_join(t, &result), 0);
  EXPECT_NE(result, PTHREAD_CANCELED);
  EXPECT_TRUE(g_returned.load());
  // The descriptor is gone either way.
  errno = 0;
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(vrel::sys::unix::compat::close_nocancel(fd), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
