// The thread-exit hook supplied on this host, on real threads.
#include "vrel/system/sys/unix/compat/tlv_atexit.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

namespace {

// What one thread's exit ran, in order; read after the join.
struct Log {
  std::string ran;
};

thread_local int native_value = 0;

void record(void* arg) {
  auto* log = static_cast<Log*>(arg);
  // The thread's native thread-locals are still in place.
  log->ran += "f" + std::to_string(native_value);
}

void record_and_register(void* arg) {
  auto* log = static_cast<Log*>(arg);
  log->ran += "g";
  // Registered while the exit is running: still runs in this exit.
  _tlv_atexit(record, arg);
}

TEST(TlvAtexit, RunsAtThreadExitWithItsArgumentIncludingLateRegistrations) {
  Log log;
  pthread_t th;
  ASSERT_EQ(pthread_create(
                &th, nullptr,
                [](void* arg) -> void* {
                  native_value = 7;
                  _tlv_atexit(record_and_register, arg);
                  static_cast<Log*>(arg)->ran += "body;";
                  return nullptr;
                },
                &log),
            0);
  ASSERT_EQ(pthread_join(th, nullptr), 0);
  EXPECT_EQ(log.ran, "body;gf7");
}

}  // namespace
