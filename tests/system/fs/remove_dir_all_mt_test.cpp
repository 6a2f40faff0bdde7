// remove_dir_all against a tree that changes under it: directories swapped for links to a
// directory outside the tree while the removal runs must never cost the outside a file.
#include "vrel/vrel.h"

#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr int DIRS = 16, FILES = 16;

void put(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

int count_outside(const std::string& out) {
  int n = 0;
  for (int i = 0; i < FILES; ++i) n += access((out + "/f" + std::to_string(i)).c_str(), F_OK) == 0;
  for (int i = 0; i < FILES; ++i) n += access((out + "/sub/f" + std::to_string(i)).c_str(), F_OK) == 0;
  return n;
}

TEST(RemoveDirAllRace, SwappedDirectoriesNeverLeadOutside) {
  vrel_test::TempDir outside, work;
  const std::string out = outside.path();
  ASSERT_EQ(mkdir((out + "/sub").c_str(), 0755), 0);
  for (int i = 0; i < FILES; ++i) {
    put(out + "/f" + std::to_string(i));
    put(out + "/sub/f" + std::to_string(i));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int round = 0; round < 40 && std::chrono::steady_clock::now() < deadline; ++round) {
    const std::string root = work.path() + "/t" + std::to_string(round);
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    for (int d = 0; d < DIRS; ++d) {
      const std::string sub = root + "/d" + std::to_string(d);
      ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
      ASSERT_EQ(mkdir((sub + "/sub").c_str(), 0755), 0);
      for (int i = 0; i < FILES; ++i) {
        put(sub + "/f" + std::to_string(i));
        put(sub + "/sub/f" + std::to_string(i));
      }
    }
    std::atomic<bool> done{false};
    // Swaps each directory for a link to the outside and back, as fast as it can.
    std::thread attacker([&] {
      for (int step = 0; !done.load() && step < 200000; ++step) {
        const std::string d = root + "/d" + std::to_string(step % DIRS);
        const std::string held = root + "/held" + std::to_string(step % DIRS);
        if (rename(d.c_str(), held.c_str()) == 0) {
          (void)symlink(out.c_str(), d.c_str());
          std::this_thread::yield();
          (void)unlink(d.c_str());
          (void)rename(held.c_str(), d.c_str());
        }
      }
    });
    // The removal may fail part-way (an entry vanished under it): that is allowed.
    (void)vrel::fs::remove_dir_all(vrel::Path(vrel::Str::from_raw_parts(root.data(), root.size())));
    done.store(true);
    attacker.join();
    ASSERT_EQ(count_outside(out), 2 * FILES) << "round " << round;
  }
}

}  // namespace
