// Thread-local access: `LocalKey::with` on an already initialised value against a plain C++
// `thread_local` variable (the compiler's native access), each incrementing a counter in place
// (`*_increment`) or reading it into a running sum (`*_read`).
//
// An access costs well under a nanosecond, so each benchmark iteration makes a batch of 64 and
// the figures are per batch: one access per iteration would measure how the compiler lays out
// the harness's loop around the access as much as the access. The increments form a chain of
// stores and loads of one location whose latency some processors hide for some addresses and
// not for others; the reads measure the access alone.
#include "vrel/system/thread/local/local_key.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int BATCH = 64;

// A counter with a destructor: the fast key with its destructor state.
struct Counter {
  unsigned long n = 0;
  ~Counter() { benchmark::DoNotOptimize(n); }
};

VREL_THREAD_LOCAL(WITH_DTOR, Counter, Counter{});
VREL_THREAD_LOCAL(NO_DTOR, unsigned long, 0);
VREL_THREAD_LOCAL_CONST(CONSTANT, unsigned long, 0);

thread_local unsigned long PLAIN = 0;

template <class Access>
void increments(benchmark::State& state, Access access) {
  access();  // the first access initialises
  for (auto _ : state)
    for (int i = 0; i < BATCH; ++i) access();
}

// The value is read and added to a sum; the compiler barrier after each access keeps it from
// being hoisted out of the loop.
template <class Access>
void reads(benchmark::State& state, Access access) {
  unsigned long sum = access();
  for (auto _ : state)
    for (int i = 0; i < BATCH; ++i) {
      sum += access();
      benchmark::ClobberMemory();
    }
  benchmark::DoNotOptimize(sum);
}

void BM_vrel_local_key_with_destructor_increment(benchmark::State& state) {
  increments(state, [] { WITH_DTOR.with([](Counter& c) { ++c.n; benchmark::DoNotOptimize(c.n); }); });
}
void BM_vrel_local_key_lazy_increment(benchmark::State& state) {
  increments(state, [] { NO_DTOR.with([](unsigned long& v) { ++v; benchmark::DoNotOptimize(v); }); });
}
void BM_vrel_local_key_const_increment(benchmark::State& state) {
  increments(state, [] { CONSTANT.with([](unsigned long& v) { ++v; benchmark::DoNotOptimize(v); }); });
}
void BM_peer_cxx_thread_local_increment(benchmark::State& state) {
  increments(state, [] {
    ++PLAIN;
    benchmark::DoNotOptimize(PLAIN);
  });
}

void BM_vrel_local_key_with_destructor_read(benchmark::State& state) {
  reads(state, [] { return WITH_DTOR.with([](Counter& c) { return c.n; }); });
}
void BM_vrel_local_key_lazy_read(benchmark::State& state) {
  reads(state, [] { return NO_DTOR.with([](unsigned long& v) { return v; }); });
}
void BM_vrel_local_key_const_read(benchmark::State& state) {
  reads(state, [] { return CONSTANT.with([](unsigned long& v) { return v; }); });
}
void BM_peer_cxx_thread_local_read(benchmark::State& state) {
  reads(state, [] { return PLAIN; });
}

}  // namespace

BENCHMARK(BM_vrel_local_key_with_destructor_increment)->Name("BM_tls_increment/vrel_with_destructor");
BENCHMARK(BM_vrel_local_key_lazy_increment)->Name("BM_tls_increment/vrel_lazy");
BENCHMARK(BM_vrel_local_key_const_increment)->Name("BM_tls_increment/vrel_const");
BENCHMARK(BM_peer_cxx_thread_local_increment)->Name("BM_tls_increment/cxx_thread_local");
BENCHMARK(BM_vrel_local_key_with_destructor_read)->Name("BM_tls_read/vrel_with_destructor");
BENCHMARK(BM_vrel_local_key_lazy_read)->Name("BM_tls_read/vrel_lazy");
BENCHMARK(BM_vrel_local_key_const_read)->Name("BM_tls_read/vrel_const");
BENCHMARK(BM_peer_cxx_thread_local_read)->Name("BM_tls_read/cxx_thread_local");

BENCHMARK_MAIN();
