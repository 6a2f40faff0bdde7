// The environment from 8 threads at once: every value read is one that some thread wrote, and
// every listing is a consistent snapshot (built for ThreadSanitizer as well).
#include "vrel/system/env/env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace vrel;

namespace {

constexpr int THREADS = 8;
constexpr int ROUNDS = 1500;
constexpr Str NAMES[] = {"VREL_MT_A", "VREL_MT_B", "VREL_MT_C"};

// "t<thread>-<round>", which is what a written value looks like.
bool written_by_someone(Slice<u8> v) {
  int t = -1, r = -1;
  const std::string s(reinterpret_cast<const char*>(v.data()), v.len());
  char tail = 0;
  if (std::sscanf(s.c_str(), "t%d-%d%c", &t, &r, &tail) != 2) return false;
  return t >= 0 && t < THREADS && r >= 0 && r < ROUNDS && s == "t" + std::to_string(t) + "-" + std::to_string(r);
}

TEST(EnvThreads, ReadsSeeOnlyWrittenValues) {
  std::atomic<int> bad{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([t, &bad, &reads] {
      for (int r = 0; r < ROUNDS; ++r) {
        const Str name = NAMES[(t + r) % 3];
        const std::string value = "t" + std::to_string(t) + "-" + std::to_string(r);
        switch ((t * 7 + r) % 5) {
          case 0:
            env::remove_var(name);
            break;
          case 1: {
            // A listing in the middle of it all: whole entries only.
            for (auto [n, v] : env::vars_os()) {
              const Slice<u8> nb = n.as_bytes();
              if (nb.len() > 8 && std::string(reinterpret_cast<const char*>(nb.data()), 8) == "VREL_MT_" &&
                  !written_by_someone(v.as_bytes()))
                ++bad;
            }
            break;
          }
          default:
            env::set_var(name, OsStr(Str::from_raw_parts(value.data(), value.size())));
            break;
        }
        Option<OsString> seen = env::var_os(NAMES[r % 3]);
        ++reads;
        if (seen.is_some() && !written_by_someone(seen->as_bytes())) ++bad;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(reads.load(), THREADS * ROUNDS);
  for (Str n : NAMES) env::remove_var(n);
}

}  // namespace
