// Thread-local access: `LocalKey::with` on an already initialised value against a plain C++
// `thread_local` variable (the compiler's native access), each incrementing a counter.
#include "vrel/system/thread/local/local_key.h"

#include <benchmark/benchmark.h>

namespace {

// A counter with a destructor: the fast key with its destructor state.
struct Counter {
  unsigned long n = 0;
  ~Counter() { benchmark::DoNotOptimize(n); }
};

VREL_THREAD_LOCAL(WITH_DTOR, Counter, Counter{});
VREL_THREAD_LOCAL(NO_DTOR, unsigned long, 0);
VREL_THREAD_LOCAL_CONST(CONSTANT, unsigned long, 0);

thread_local unsigned long PLAIN = 0;

void BM_vrel_local_key_with_destructor(benchmark::State& state) {
  WITH_DTOR.with([](Counter&) {});
  for (auto _ : state) {
    WITH_DTOR.with([](Counter& c) { ++c.n; benchmark::DoNotOptimize(c.n); });
  }
}
BENCHMARK(BM_vrel_local_key_with_destructor);

void BM_vrel_local_key_lazy(benchmark::State& state) {
  NO_DTOR.with([](unsigned long&) {});
  for (auto _ : state) {
    NO_DTOR.with([](unsigned long& v) { ++v; benchmark::DoNotOptimize(v); });
  }
}
BENCHMARK(BM_vrel_local_key_lazy);

void BM_vrel_local_key_const(benchmark::State& state) {
  for (auto _ : state) {
    CONSTANT.with([](unsigned long& v) { ++v; benchmark::DoNotOptimize(v); });
  }
}
BENCHMARK(BM_vrel_local_key_const);

void BM_peer_cxx_thread_local(benchmark::State& state) {
  for (auto _ : state) {
    ++PLAIN;
    benchmark::DoNotOptimize(PLAIN);
  }
}
BENCHMARK(BM_peer_cxx_thread_local);

}  // namespace

BENCHMARK_MAIN();
