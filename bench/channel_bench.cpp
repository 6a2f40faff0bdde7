// Channel throughput: 100,000 u64 values per iteration from 1 or 4 producer threads into one
// consumer (the benchmark thread), which takes every value.
//   BM_channel_<n>p/vrel_unbounded       sync::mpsc::channel
//   BM_channel_<n>p/vrel_bounded         sync::mpsc::sync_channel(1024)
//   BM_channel_<n>p/moodycamel           moodycamel::BlockingConcurrentQueue: enqueue, wait_dequeue
//   BM_channel_<n>p/mutex_deque          std::mutex + std::deque + std::condition_variable
//   BM_channel_<n>p/mutex_deque_bounded  the same holding at most 1024, a second condition
//                                        variable for blocked producers
// Each iteration makes its queue and starts its producers with std::thread, the same for every
// implementation, so the figures include what a user pays to set the exchange up.
#include "vrel/system/sync/mpsc/channel.h"

#include <benchmark/benchmark.h>
#include <concurrentqueue/blockingconcurrentqueue.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t TOTAL = 100000;
constexpr size_t BOUND = 1024;

// Producers send their share of TOTAL through `send(v)`; the consumer takes TOTAL values with
// `recv()` and checks their sum.
template <class Make>
void run(benchmark::State& state, int producers, Make make) {
  for (auto _ : state) {
    auto ends = make();
    auto& send = ends.first;
    auto& recv = ends.second;
    std::vector<std::thread> ts;
    const uint64_t share = TOTAL / static_cast<uint64_t>(producers);
    for (int p = 0; p < producers; ++p)
      ts.emplace_back([&send, p, share] {
        for (uint64_t i = 0; i < share; ++i) send(static_cast<uint64_t>(p) * share + i);
      });
    uint64_t sum = 0;
    for (uint64_t i = 0; i < share * static_cast<uint64_t>(producers); ++i) sum += recv();
    for (auto& t : ts) t.join();
    const uint64_t n = share * static_cast<uint64_t>(producers);
    if (sum != n * (n - 1) / 2) std::abort();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TOTAL));
}

struct VrelUnbounded {
  auto operator()() const {
    auto [tx, rx] = vrel::sync::mpsc::channel<uint64_t>();
    auto send = [tx = std::move(tx)](uint64_t v) {
      if (tx.send(v).is_err()) std::abort();
    };
    auto recv = [rx = std::move(rx)] { return rx.recv().unwrap_unchecked(); };
    return std::pair(std::move(send), std::move(recv));
  }
};

struct VrelBounded {
  auto operator()() const {
    auto [tx, rx] = vrel::sync::mpsc::sync_channel<uint64_t>(BOUND);
    auto send = [tx = std::move(tx)](uint64_t v) {
      if (tx.send(v).is_err()) std::abort();
    };
    auto recv = [rx = std::move(rx)] { return rx.recv().unwrap_unchecked(); };
    return std::pair(std::move(send), std::move(recv));
  }
};

struct Moodycamel {
  auto operator()() const {
    auto q = std::make_shared<moodycamel::BlockingConcurrentQueue<uint64_t>>();
    auto send = [q](uint64_t v) { q->enqueue(v); };
    auto recv = [q] {
      uint64_t v;
      q->wait_dequeue(v);
      return v;
    };
    return std::pair(std::move(send), std::move(recv));
  }
};

struct MutexDeque {
  std::mutex m;
  std::condition_variable not_empty;
  std::condition_variable not_full;
  std::deque<uint64_t> q;
  size_t bound;

  explicit MutexDeque(size_t b) : bound(b) {}
  void push(uint64_t v) {
    {
      std::unique_lock<std::mutex> lk(m);
      if (bound != 0) not_full.wait(lk, [&] { return q.size() < bound; });
      q.push_back(v);
    }
    not_empty.notify_one();
  }
  uint64_t pop() {
    uint64_t v;
    {
      std::unique_lock<std::mutex> lk(m);
      not_empty.wait(lk, [&] { return !q.empty(); });
      v = q.front();
      q.pop_front();
    }
    if (bound != 0) not_full.notify_one();
    return v;
  }
};

template <size_t BOUNDED>
struct MutexDequeMaker {
  auto operator()() const {
    auto q = std::make_shared<MutexDeque>(BOUNDED);
    auto send = [q](uint64_t v) { q->push(v); };
    auto recv = [q] { return q->pop(); };
    return std::pair(std::move(send), std::move(recv));
  }
};

template <int P, class Make>
void channel(benchmark::State& state) {
  run(state, P, Make{});
}

#define VREL_CHANNEL_BENCH(P)                                                                                   \
  BENCHMARK(channel<P, VrelUnbounded>)->Name("BM_channel_" #P "p/vrel_unbounded")->UseRealTime();              \
  BENCHMARK(channel<P, VrelBounded>)->Name("BM_channel_" #P "p/vrel_bounded")->UseRealTime();                  \
  BENCHMARK(channel<P, Moodycamel>)->Name("BM_channel_" #P "p/moodycamel")->UseRealTime();                     \
  BENCHMARK(channel<P, MutexDequeMaker<0>>)->Name("BM_channel_" #P "p/mutex_deque")->UseRealTime();           \
  BENCHMARK(channel<P, MutexDequeMaker<BOUND>>)->Name("BM_channel_" #P "p/mutex_deque_bounded")->UseRealTime();

VREL_CHANNEL_BENCH(1)
VREL_CHANNEL_BENCH(4)

}  // namespace
BENCHMARK_MAIN();
