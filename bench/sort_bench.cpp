// The sorts against their peers on 10^6 u64: the unstable sort against pdqsort and std::sort,
// the stable sort against std::stable_sort, on random, sorted and reversed input. Each
// iteration sorts a fresh copy of the input (the copy is not timed).
#include "vrel/alloc/slice/sort.h"
#include "vrel/core/slice/sort/sort.h"

#include <benchmark/benchmark.h>
#include <pdqsort.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using vrel::u64;
constexpr std::size_t N = 1000000;

// The values index the array in input() and match the benchmark arguments, so the three orders
// must agree.
enum Input { RANDOM, SORTED, REVERSED };

const std::vector<u64>& input(int which) {
  // All three inputs are built on the first call, which run() makes before its timed loop.
  static const std::vector<u64> inputs[3] = {
      [] {
        // A fixed seed gives every sort the same random values.
        std::mt19937_64 rng(42);
        std::vector<u64> v(N);
        for (u64& x : v) x = rng();
        return v;
      }(),
      [] {
        std::vector<u64> v(N);
        // Strictly rising without duplicates: 0, 3, 6 and so on up to 2999997.
        for (std::size_t i = 0; i < N; ++i) v[i] = i * 3;
        return v;
      }(),
      [] {
        std::vector<u64> v(N);
        for (std::size_t i = 0; i < N; ++i) v[i] = (N - i) * 3;
        // Strictly falling: 3000000 first, 3 last.
        return v;
      }(),
  };
  return inputs[which];
}

// Taking the sort as a template parameter lets the compiler inline the lambda, so no indirect call
// is added to the measurement.
template <class Sort>
void run(benchmark::State& state, Sort sort) {
  const std::vector<u64>& in = input(static_cast<int>(state.range(0)));
  // Allocated once at full size, so the copy in the loop only overwrites elements.
  std::vector<u64> v(in.size());
  for (auto _ : state) {
    state.PauseTiming();
    // The previous iteration left v sorted; without this copy, every later iteration would measure
    // sorted input.
    std::copy(in.begin(), in.end(), v.begin());
    state.ResumeTiming();
    sort(v);
    benchmark::DoNotOptimize(v.data());
  }
  // Checks the last iteration's result, outside the timed loop.
  if (!std::is_sorted(v.begin(), v.end())) state.SkipWithError("not sorted");
}

void BM_vrel_sort_unstable(benchmark::State& s) {
  run(s, [](std::vector<u64>& v) { vrel::slice::sort_unstable(v); });
}
void BM_peer_pdqsort(benchmark::State& s) {
  run(s, [](std::vector<u64>& v) { pdqsort(v.begin(), v.end()); });
}
void BM_peer_std_sort(benchmark::State& s) {
  run(s, [](std::vector<u64>& v) { std::sort(v.begin(), v.end()); });
}
void BM_vrel_sort(benchmark::State& s) {
  run(s, [](std::vector<u64>& v) { vrel::slice::sort(v); });
}
void BM_peer_std_stable_sort(benchmark::State& s) {
  run(s, [](std::vector<u64>& v) { std::stable_sort(v.begin(), v.end()); });
}

// Argument: 0 random, 1 sorted, 2 reversed.
BENCHMARK(BM_vrel_sort_unstable)->Name("BM_sort_unstable/vrel")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// DenseRange includes both ends, so each sort runs three times, with arguments 0, 1 and 2.
BENCHMARK(BM_peer_pdqsort)->Name("BM_sort_unstable/pdqsort")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_peer_std_sort)->Name("BM_sort_unstable/std_sort")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vrel_sort)->Name("BM_sort_stable/vrel")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_peer_std_stable_sort)->Name("BM_sort_stable/std_stable_sort")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
