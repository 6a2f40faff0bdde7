// Output capture across threads: each thread's slot is its own, while one buffer may be shared
// by several threads.
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/io/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace vrel;
using io::LocalStream;

namespace {

// Serves as the callback for with_args, whose result is this bool: true if the text went into a
// capture buffer, false if the caller still has to print it.
bool print(const fmt::Arguments& a) { return io::print_to_buffer_if_capture_used(a); }

// Copies the text out while the guard holds the lock. The unwrap needs an unpoisoned mutex, so no
// print into this buffer may have panicked.
std::string contents(const LocalStream& s) {
  auto g = (*s).lock().unwrap();
  return std::string(reinterpret_cast<const char*>(g->as_ptr()), g->len());
}

TEST(CaptureThreads, OnlyTheInstallingThreadIsCaptured) {
  // The slot gets a clone, so this handle can still read the buffer after the capture is removed.
  LocalStream mine = LocalStream::make();
  (void)io::set_output_capture(Some(mine.clone()));
  // Starts as true so that the false expected below can only come from the thread. The join makes
  // reading it afterwards free of a race.
  bool other_captured = true;
  std::thread([&] {
    other_captured = fmt::with_args<"from the other thread\n">(&print);
    EXPECT_TRUE(io::set_output_capture(None).is_none());  // its slot was always empty
  }).join();
  EXPECT_FALSE(other_captured);
  EXPECT_TRUE(fmt::with_args<"from this thread\n">(&print));
  Option<LocalStream> back = io::set_output_capture(None);
  ASSERT_TRUE(back.is_some());
  EXPECT_EQ(contents(mine), "from this thread\n");
}

TEST(CaptureThreads, SharedBufferTakesWholePrints) {
  LocalStream shared = LocalStream::make();
  std::vector<std::thread> ts;
  // The thread number is captured by value because the loop changes it; the buffer can go by
  // reference because the joins come before its end.
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&shared, t] {
      (void)io::set_output_capture(Some(shared.clone()));
      for (int i = 0; i < 100; ++i) EXPECT_TRUE(fmt::with_args<"{} {}\n">(&print, t, i));
      (void)io::set_output_capture(None);
    });
  for (auto& t : ts) t.join();
  // Every line whole: each thread's hundred lines, in its own order.
  std::vector<int> next(4, 0);
  // Read only after the joins, when no thread can still be appending.
  std::string all = contents(shared);
  size_t at = 0;
  while (at < all.size()) {
    const size_t nl = all.find('\n', at);
    ASSERT_NE(nl, std::string::npos);
    const std::string line = all.substr(at, nl - at);
    // With four threads the number is a single digit, so the first character identifies the
    // writer.
    const int t = line[0] - '0';
    ASSERT_TRUE(t >= 0 && t < 4) << line;
    // The third line from thread 2, for example, must be "2 2".
    EXPECT_EQ(line, std::to_string(t) + " " + std::to_string(next[t]++));
    at = nl + 1;
  }
  // Catches lines missing from the end of a thread's run, which the loop alone would not notice.
  EXPECT_EQ(next, std::vector<int>(4, 100));
}

}  // namespace
