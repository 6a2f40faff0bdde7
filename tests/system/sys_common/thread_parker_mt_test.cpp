// The parker between two threads: an unpark wakes the parked owner, and one made before the
// park lets that park return at once.
#include "vrel/core/time/duration.h"
#include "vrel/system/sys_common/thread_parker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using vrel::sys_common::thread_parker::Parker;
using namespace std::chrono_literals;

namespace {

TEST(Parker, UnparkWakesAParkedThread) {
  Parker parker;
  std::atomic<bool> unparked{false}, returned{false};
  std::thread owner([&] {
    // (A spurious return is allowed: park again until the unpark has been made.)
    do parker.park();
    while (!unparked.load());
    returned = true;
  });
  std::this_thread::sleep_for(20ms);  // most likely parked by now
  unparked = true;
  parker.unpark();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!returned.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(returned.load()) << "the unpark did not wake the parked thread";
  while (!returned.load()) {  // (so that the join ends even after a failure)
    parker.unpark();
    std::this_thread::sleep_for(1ms);
  }
  owner.join();
}

TEST(Parker, UnparksBeforeParkLetOneParkReturnAtOnce) {
  Parker parker;
  parker.unpark();
  parker.unpark();  // (at most one notification is kept)
  const auto start = std::chrono::steady_clock::now();
  parker.park_timeout(vrel::time::Duration::from_secs(10));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "a pending unpark did not let park return";
  // The notification is used up: the next wait runs to its time-out (or returns spuriously).
  parker.park_timeout(vrel::time::Duration::from_millis(1));
}

}  // namespace
