#include "vrel/alloc/sync/arc.h"
#include "vrel/alloc/vec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vrel;

namespace {

struct Counted {
  static inline std::atomic<int> drops{0};
  int payload[4] = {1, 2, 3, 4};
  ~Counted() { drops.fetch_add(1); }
};

// Owners cloned and dropped on many threads at once: the value is destroyed exactly once, after
// every owner is gone, and every owner reads it intact.
TEST(ArcThreads, LastOwnerDestroysOnce) {
  for (int round = 0; round < 20; ++round) {
    Counted::drops = 0;
    std::vector<std::thread> threads;
    {
      Arc<Counted> root = Arc<Counted>::make();
      Weak<Counted> weak = Arc<Counted>::downgrade(root);
      for (int t = 0; t < 4; ++t) {
        threads.emplace_back([a = root, weak]() mutable {
          Vec<Arc<Counted>> mine;
          for (int i = 0; i < 1000; ++i) {
            mine.push(a);
            if (auto up = weak.upgrade(); up.is_some()) {
              EXPECT_EQ((*up)->payload[3], 4);
            }
            if (i % 3 == 0) (void)mine.pop();
          }
          EXPECT_EQ(a->payload[0], 1);
        });
      }
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(Counted::drops.load(), 1);
  }
}

}  // namespace
