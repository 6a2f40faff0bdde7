// Children started from 8 threads at once, on both ways of starting them: the parent keeps no
// descriptor it did not have, and no child holds a descriptor meant for another child (each
// child lists what it has open).
#include "vrel/system/process/command.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace vrel;

namespace {

std::set<int> open_fds(bool inheritable_only) {
  std::set<int> out;
  DIR* d = opendir("/proc/self/fd");
  const int own = dirfd(d);
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::stoi(e->d_name);
    if (fd == own) continue;
    if (inheritable_only && (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0) continue;
    out.insert(fd);
  }
  closedir(d);
  return out;
}

constexpr int CHILDREN = 1000;
constexpr int THREADS = 8;

}  // namespace

TEST(SpawnManyThreads, NoDescriptorLeaksIntoTheParentOrAnotherChild) {
  const std::string program = std::string(VREL_TEST_PROGRAMS_DIR) + "/process_child";
  // What every child may have: its three streams and what this process hands down anyway.
  std::set<int> allowed = open_fds(true);
  allowed.insert({0, 1, 2});
  const size_t before = open_fds(false).size();

  std::atomic<int> next{0}, bad{0};
  std::vector<std::string> failures(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int i = next++; i < CHILDREN; i = next++) {
        process::Command c(OsStr::from_bytes(Slice<u8>(reinterpret_cast<const u8*>(program.data()), program.size())));
        c.arg("fds");
        // Half of them by fork, with every stream a pipe or /dev/null, so that each start
        // makes several descriptors while the other threads start theirs.
        if (i % 2 == 1) c.current_dir("/");
        if (i % 3 == 0) c.stdin(process::Stdio::piped());
        io::Result<process::Output> r = c.output();
        if (r.is_err() || !r.unwrap_unchecked().status.success()) {
          ++bad;
          failures[t] = "child " + std::to_string(i) + " did not run";
          continue;
        }
        const Vec<u8>& out = r.unwrap_unchecked().stdout;
        std::istringstream lines(std::string(reinterpret_cast<const char*>(out.as_ptr()), out.len()));
        std::vector<int> fds;
        int own = -1;
        for (std::string line; std::getline(lines, line);) {
          if (line.rfind("self ", 0) == 0) own = std::stoi(line.substr(5));
          else fds.push_back(std::stoi(line));
        }
        for (int fd : fds) {
          if (fd == own || allowed.count(fd) != 0) continue;
          ++bad;
          failures[t] = "child " + std::to_string(i) + " has descriptor " + std::to_string(fd);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  for (const std::string& f : failures)
    if (!f.empty()) ADD_FAILURE() << f;
  EXPECT_EQ(open_fds(false).size(), before);
}
