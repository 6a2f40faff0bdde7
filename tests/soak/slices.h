// What the long checks share: how many threads they use (the machine's cores; VREL_SOAK_THREADS
// overrides) and a range [0, total) handed out in slices, in turn, so that every thread stays
// busy to the end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

inline unsigned soak_threads() {
  unsigned threads = std::thread::hardware_concurrency();
  if (const char* env = std::getenv("VREL_SOAK_THREADS")) threads = static_cast<unsigned>(std::atoi(env));
  return threads == 0 ? 1 : threads;
}

// Runs `slice_fn(from, to)` over [0, total) in slices of `slice` on `threads` threads; returns
// the seconds taken.
template <class F>
double run_in_slices(unsigned threads, uint64_t total, uint64_t slice, F slice_fn) {
  const auto start = std::chrono::steady_clock::now();
  std::atomic<uint64_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (;;) {
        const uint64_t from = next.fetch_add(slice);
        if (from >= total) return;
        slice_fn(from, from + slice < total ? from + slice : total);
      }
    });
  for (auto& t : pool) t.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
