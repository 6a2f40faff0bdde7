// Keys differ between threads; key zero hashes the same on every thread.
#include "vrel/system/collections/hash/default_hasher.h"
#include "vrel/system/collections/hash/random_state.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using namespace vrel;

TEST(RandomStateThreads, EveryThreadHasItsOwnKeys) {
  constexpr usize N = 8;
  std::vector<u64> random(N), zero(N);
  std::vector<std::thread> ts;
  for (usize i = 0; i < N; ++i)
    ts.emplace_back([&, i] {
      // Each thread fills only its own slots, so the vectors need no lock; they are read after the
      // joins. The input is 42 everywhere, so differing results come from the keys.
      random[i] = hash::hash_one(collections::RandomState::new_(), u64{42});
      collections::DefaultHasher d;
      d.write_u64(42);
      zero[i] = d.finish();
    });
  for (auto& t : ts) t.join();
  // A set drops duplicates: N entries mean no two threads agreed.
  EXPECT_EQ(std::set<u64>(random.begin(), random.end()).size(), N);
  EXPECT_EQ(std::set<u64>(zero.begin(), zero.end()).size(), 1u);
}

}  // namespace
