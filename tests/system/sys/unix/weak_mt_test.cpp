// Concurrent first uses of one weak symbol agree.
#include "vrel/system/sys/unix/weak.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace vrel;

// Releases four threads at once on a fresh Weak, twenty times over, and expects each to resolve
// getpid's own address. Each thread writes its own element of seen, which is read only after the
// joins, so it needs no lock.
TEST(WeakConcurrent, FirstUsesRaceToTheSameAnswer) {
  for (int round = 0; round < 20; ++round) {
    sys::unix::weak::Weak<pid_t()> w("getpid");
    std::atomic<int> go{0};
    std::vector<std::thread> ts;
    std::vector<usize> seen(4);
    for (usize i = 0; i < seen.size(); ++i)
      ts.emplace_back([&, i] {
        while (go.load() == 0) {
        }
        seen[i] = reinterpret_cast<usize>(w.get());
      });
    go = 1;
    for (auto& t : ts) t.join();
    for (usize a : seen) EXPECT_EQ(a, reinterpret_cast<usize>(&::getpid));
  }
}

}  // namespace
