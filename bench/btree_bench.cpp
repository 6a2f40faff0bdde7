// The ordered map against the standard red-black tree map and abseil's B-tree map: inserting
// 10^6 random u64 keys into an empty map (and releasing it), and looking all of them up in
// another random order.
#include "vrel/alloc/collections/btree/map.h"

#include <absl/container/btree_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

using vrel::u64;
constexpr std::size_t N = 1000000;

// Built on the first call and then shared by reference, so each map gets the same keys in the same
// order. The fixed seed makes the sequence repeat from run to run.
const std::vector<u64>& keys() {
  static const std::vector<u64> k = [] {
    std::mt19937_64 rng(42);
    std::vector<u64> v(N);
    for (u64& x : v) x = rng();
    return v;
  }();
  return k;
}
// A shuffled copy of keys(), so it holds exactly the inserted keys and each lookup hits. The
// lookup loops depend on this, because they dereference the result unchecked.
const std::vector<u64>& probes() {
  static const std::vector<u64> p = [] {
    std::vector<u64> v = keys();
    std::shuffle(v.begin(), v.end(), std::mt19937_64(7));
    return v;
  }();
  return p;
}

void BM_vrel_btree_insert(benchmark::State& state) {
  for (auto _ : state) {
    // Declared inside the loop so that each iteration starts empty and the destructor's work is
    // timed too.
    vrel::collections::BTreeMap<u64, u64> m;
    for (u64 k : keys()) m.insert(k, k);
    benchmark::DoNotOptimize(m.len());
  }
}
BENCHMARK(BM_vrel_btree_insert)->Name("BM_btree_insert/vrel")->Unit(benchmark::kMillisecond);

void BM_peer_std_map_insert(benchmark::State& state) {
  for (auto _ : state) {
    std::map<u64, u64> m;
    // Overwrites on a repeated key. As each value equals its key, a duplicate draw would change
    // neither contents nor size.
    for (u64 k : keys()) m.insert_or_assign(k, k);
    benchmark::DoNotOptimize(m.size());
  }
}
BENCHMARK(BM_peer_std_map_insert)->Name("BM_btree_insert/std_map")->Unit(benchmark::kMillisecond);

void BM_peer_absl_btree_insert(benchmark::State& state) {
  for (auto _ : state) {
    absl::btree_map<u64, u64> m;
    for (u64 k : keys()) m.insert_or_assign(k, k);
    benchmark::DoNotOptimize(m.size());
  }
}
BENCHMARK(BM_peer_absl_btree_insert)->Name("BM_btree_insert/absl_btree_map")->Unit(benchmark::kMillisecond);

void BM_vrel_btree_lookup(benchmark::State& state) {
  vrel::collections::BTreeMap<u64, u64> m;
  // Filled before the timed loop, which then only reads the map, so one build serves all
  // iterations.
  for (u64 k : keys()) m.insert(k, k);
  for (auto _ : state) {
    u64 sum = 0;
    // Adding up the values makes each lookup's result needed; the unsigned sum may wrap, which is
    // harmless as it is only handed to DoNotOptimize.
    for (u64 k : probes()) sum += *m.get(k);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_vrel_btree_lookup)->Name("BM_btree_lookup/vrel")->Unit(benchmark::kMillisecond);

void BM_peer_std_map_lookup(benchmark::State& state) {
  std::map<u64, u64> m;
  for (u64 k : keys()) m.insert_or_assign(k, k);
  for (auto _ : state) {
    u64 sum = 0;
    for (u64 k : probes()) sum += m.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_peer_std_map_lookup)->Name("BM_btree_lookup/std_map")->Unit(benchmark::kMillisecond);

void BM_peer_absl_btree_lookup(benchmark::State& state) {
  absl::btree_map<u64, u64> m;
  for (u64 k : keys()) m.insert_or_assign(k, k);
  for (auto _ : state) {
    u64 sum = 0;
    // find cannot return end() here, since probes() has no key that was not inserted above.
    for (u64 k : probes()) sum += m.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_peer_absl_btree_lookup)->Name("BM_btree_lookup/absl_btree_map")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
