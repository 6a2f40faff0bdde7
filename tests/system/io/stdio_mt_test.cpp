// The standard streams under threads (run under ThreadSanitizer too): threads that make the
// instances at the same moment and print through them, while others lock, flush and read
// standard error's and output's state. Descriptor 1 is /dev/null for the test's length.
#include "vrel/core/fmt/num.h"
#include "vrel/system/io/print.h"
#include "vrel/system/io/stdio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vrel;

namespace {

TEST(StdioThreads, FirstUseAndPrintingFromManyThreads) {
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(saved, 0);
  ASSERT_GE(null, 0);
  ASSERT_EQ(::dup2(null, 1), 1);
  ::close(null);

  constexpr int THREADS = 6;
  std::atomic<int> ready{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < THREADS; ++t)
    ts.emplace_back([t, &ready] {
      ready.fetch_add(1);
      while (ready.load() < THREADS) {
      }
      for (int i = 0; i < 500; ++i) {
        if (t % 3 == 0) {
          println<"thread {} line {}">(t, i);
        } else if (t % 3 == 1) {
          io::StdoutLock out = io::stdout().lock();
          EXPECT_TRUE(out.write_all(Str("partial ").as_bytes()).is_ok());
          print<"{}\n">(i);  // the same thread enters its own lock again
          if (i % 50 == 0) {
            EXPECT_TRUE(out.flush().is_ok());
          }
        } else {
          io::Stderr err = io::stderr();
          EXPECT_TRUE(err.write_all(Slice<u8>()).is_ok());
          EXPECT_TRUE(io::stdout().flush().is_ok());
        }
      }
    });
  for (auto& t : ts) t.join();

  EXPECT_TRUE(io::stdout().flush().is_ok());
  ASSERT_EQ(::dup2(saved, 1), 1);
  ::close(saved);
}

}  // namespace
