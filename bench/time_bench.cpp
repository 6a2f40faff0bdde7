// Reading the monotonic clock: `Instant::now` against the host's CLOCK_MONOTONIC read
// directly with clock_gettime (glibc), the call `Instant::now` rests on here.
#include "vrel/system/time/instant.h"

#include <benchmark/benchmark.h>

#include <time.h>

namespace {

void BM_vrel_instant_now(benchmark::State& state) {
  for (auto _ : state) {
    vrel::time::Instant t = vrel::time::Instant::now();
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_vrel_instant_now)->Name("BM_instant_now/vrel");

void BM_peer_glibc_clock_gettime_monotonic(benchmark::State& state) {
  for (auto _ : state) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    benchmark::DoNotOptimize(ts);
  }
}
BENCHMARK(BM_peer_glibc_clock_gettime_monotonic)->Name("BM_instant_now/clock_gettime");

// An elapsed-time measurement: two readings and their difference as a span.
void BM_vrel_instant_elapsed(benchmark::State& state) {
  vrel::time::Instant start = vrel::time::Instant::now();
  for (auto _ : state) {
    vrel::time::Duration d = start.elapsed();
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_vrel_instant_elapsed)->Name("BM_instant_elapsed/vrel");

void BM_peer_glibc_clock_gettime_elapsed(benchmark::State& state) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (auto _ : state) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ns = (now.tv_sec - start.tv_sec) * 1'000'000'000LL + (now.tv_nsec - start.tv_nsec);
    benchmark::DoNotOptimize(ns);
  }
}
BENCHMARK(BM_peer_glibc_clock_gettime_elapsed)->Name("BM_instant_elapsed/clock_gettime");

}  // namespace

BENCHMARK_MAIN();
