// Thread-local access: `LocalKey::with` on an already initialised value against a plain C++
// `thread_local` variable (the compiler's native access), each incrementing a counter in place
// (`*_increment`) or reading it into a running sum (`*_read`). The increments form a chain of
// stores and loads of one location whose latency some processors hide for some addresses and
// not for others, so identical code can differ twofold there; the reads measure the access alone.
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

void BM_vrel_local_key_with_destructor_increment(benchmark::State& state) {
  WITH_DTOR.with([](Counter&) {});
  for (auto _ : state) {
    WITH_DTOR.with([](Counter& c) { ++c.n; benchmark::DoNotOptimize(c.n); });
  }
}
BENCHMARK(BM_vrel_local_key_with_destructor_increment);

void BM_vrel_local_key_lazy_increment(benchmark::State& state) {
  NO_DTOR.with([](unsigned long&) {});
  for (auto _ : state) {
    NO_DTOR.with([](unsigned long& v) { ++v; benchmark::DoNotOptimize(v); });
  }
}
BENCHMARK(BM_vrel_local_key_lazy_increment);

void BM_vrel_local_key_const_increment(benchmark::State& state) {
  for (auto _ : state) {
    CONSTANT.with([](unsigned long& v) { ++v; benchmark::DoNotOptimize(v); });
  }
}
BENCHMARK(BM_vrel_local_key_const_increment);

void BM_peer_cxx_thread_local_increment(benchmark::State& state) {
  for (auto _ : state) {
    ++PLAIN;
    benchmark::DoNotOptimize(PLAIN);
  }
}
BENCHMARK(BM_peer_cxx_thread_local_increment);

// The value is read and added to a sum; the compiler barrier after each access keeps it from
// being hoisted out of the loop.
void BM_vrel_local_key_with_destructor_read(benchmark::State& state) {
  WITH_DTOR.with([](Counter&) {});
  unsigned long sum = 0;
  for (auto _ : state) {
    sum += WITH_DTOR.with([](Counter& c) { return c.n; });
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_vrel_local_key_with_destructor_read);

void BM_vrel_local_key_lazy_read(benchmark::State& state) {
  NO_DTOR.with([](unsigned long&) {});
  unsigned long sum = 0;
  for (auto _ : state) {
    sum += NO_DTOR.with([](unsigned long& v) { return v; });
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_vrel_local_key_lazy_read);

void BM_vrel_local_key_const_read(benchmark::State& state) {
  unsigned long sum = 0;
  for (auto _ : state) {
    sum += CONSTANT.with([](unsigned long& v) { return v; });
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_vrel_local_key_const_read);

void BM_peer_cxx_thread_local_read(benchmark::State& state) {
  unsigned long sum = 0;
  for (auto _ : state) {
    sum += PLAIN;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_peer_cxx_thread_local_read);

}  // namespace

BENCHMARK_MAIN();
