// Locks beside their peers, one lock and unlock per iteration:
//   Mutex<u64> lock/unlock, no contention          vs  pthread_mutex_lock/unlock (glibc)
//   8 threads incrementing one counter under Mutex  vs  the same loop under std::mutex (libstdc++)
//   RwLock<u64> read lock/unlock, no contention     vs  pthread_rwlock_rdlock/unlock (glibc)
// Each lock guards one 64-bit counter that the critical section increments (or reads).
#include "vrel/system/sync/mutex.h"
#include "vrel/system/sync/rwlock.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace {

void BM_vrel_mutex_uncontended(benchmark::State& state) {
  vrel::sync::Mutex<vrel::u64> m(0);
  for (auto _ : state) {
    auto g = m.lock().unwrap();
    ++*g;
    benchmark::DoNotOptimize(*g);
  }
}
BENCHMARK(BM_vrel_mutex_uncontended)->Name("BM_mutex_uncontended/vrel");

void BM_peer_pthread_mutex_uncontended(benchmark::State& state) {
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  uint64_t n = 0;
  for (auto _ : state) {
    pthread_mutex_lock(&m);
    ++n;
    benchmark::DoNotOptimize(n);
    pthread_mutex_unlock(&m);
  }
  pthread_mutex_destroy(&m);
}
BENCHMARK(BM_peer_pthread_mutex_uncontended)->Name("BM_mutex_uncontended/pthread");

// Shared by the threads of one run; each starts a cache line, so that neither straddles two
// lines nor shares one with the other.
vrel::sync::Mutex<vrel::u64>& shared_vrel() {
  alignas(64) static vrel::sync::Mutex<vrel::u64> m(0);
  return m;
}
struct alignas(64) StdCounter {
  std::mutex m;
  uint64_t n = 0;
} shared_std;

void BM_vrel_mutex_8_threads(benchmark::State& state) {
  vrel::sync::Mutex<vrel::u64>& m = shared_vrel();
  for (auto _ : state) {
    auto g = m.lock().unwrap();
    ++*g;
  }
}
BENCHMARK(BM_vrel_mutex_8_threads)->Name("BM_mutex_8_threads/vrel")->Threads(8)->UseRealTime();

void BM_peer_std_mutex_8_threads(benchmark::State& state) {
  for (auto _ : state) {
    std::lock_guard<std::mutex> g(shared_std.m);
    ++shared_std.n;
  }
}
BENCHMARK(BM_peer_std_mutex_8_threads)->Name("BM_mutex_8_threads/std_mutex")->Threads(8)->UseRealTime();

void BM_vrel_rwlock_read_uncontended(benchmark::State& state) {
  vrel::sync::RwLock<vrel::u64> l(1);
  for (auto _ : state) {
    auto g = l.read().unwrap();
    benchmark::DoNotOptimize(*g);
  }
}
BENCHMARK(BM_vrel_rwlock_read_uncontended)->Name("BM_rwlock_read_uncontended/vrel");

void BM_peer_pthread_rwlock_read_uncontended(benchmark::State& state) {
  pthread_rwlock_t l = PTHREAD_RWLOCK_INITIALIZER;
  uint64_t n = 1;
  for (auto _ : state) {
    pthread_rwlock_rdlock(&l);
    benchmark::DoNotOptimize(n);
    pthread_rwlock_unlock(&l);
  }
  pthread_rwlock_destroy(&l);
}
BENCHMARK(BM_peer_pthread_rwlock_read_uncontended)->Name("BM_rwlock_read_uncontended/pthread");

}  // namespace
BENCHMARK_MAIN();
