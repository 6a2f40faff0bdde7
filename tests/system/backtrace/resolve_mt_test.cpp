// Resolution from several threads at once: the global backtrace lock serializes the shared
// cache, and every thread gets the answers one thread alone gets.
#include "vrel/system/backtrace/symbolize.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Kept out of line so that the function has a body of its own at the address the test takes.
[[gnu::noinline]] int first(int x) { return x * 5 + 1; }
[[gnu::noinline]] int second(int x) { return first(x) ^ 3; }

// Resolves n consecutive byte addresses into one text. The + 1 is there because resolve takes a
// return address and looks one byte before it, so i = 0 asks about `from` itself.
std::string answers(const unsigned char* from, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    vrel::backtrace::resolve(const_cast<unsigned char*>(from + i) + 1, [&](const vrel::backtrace::Symbol& s) {
      if (auto b = s.name_bytes()) out.append(reinterpret_cast<const char*>(b->data()), b->len());
      out += ':' + std::to_string(s.lineno() ? *s.lineno() : 0) + '\n';
    });
  }
  return out;
}

TEST(ResolveThreads, SameAnswersAsOneThread) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(&first);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&second);
  const unsigned char* lo = a < b ? a : b;
  std::vector<std::string> got(4);
  std::vector<std::thread> threads;
  // Each thread writes only its own element of the presized vector; t is copied because the loop
  // goes on changing it.
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { got[t] = answers(lo, 96); });
  for (std::thread& t : threads) t.join();
  const std::string alone = answers(lo, 96);
  // Without this, runs that resolved nothing would still compare equal.
  EXPECT_FALSE(alone.empty());
  for (const std::string& g : got) EXPECT_EQ(g, alone);
}

}  // namespace
