// Threads and their meeting points beside their peers (libstdc++ over glibc):
//   BM_spawn_join/vrel        thread::spawn + join of an empty closure, in a started program:
//                             identity, record, alternate signal stack, result packet
//   BM_spawn_join/std_thread  std::thread + join whose body makes and frees the same
//                             alternate signal stack (page + 128 KiB, guard page, sigaltstack)
//   BM_park_pingpong/vrel           one round trip between two threads through park/unpark
//   BM_park_pingpong/mutex_condvar  the same through a std::mutex + std::condition_variable
//   BM_once_fast/vrel         Once::call_once on a completed Once
//   BM_once_fast/std_call_once  std::call_once on a completed std::once_flag
//   BM_barrier_4/vrel              one wait of each of 4 threads on a Barrier
//   BM_barrier_4/mutex_condvar     the same algorithm over std::mutex + std::condition_variable
//   BM_barrier_4/std_barrier       std::barrier::arrive_and_wait, for information
// Both ping-pong sides keep a turn flag, so that a spurious wake-up is told from a real one.
// The whole file runs inside the runtime's start-up, as a program does.
#include "vrel/system/rt/rt.h"
#include "vrel/system/sync/barrier.h"
#include "vrel/system/sync/once.h"
#include "vrel/system/thread/spawn.h"
#include "vrel/system/thread/thread.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

void spawn_join_vrel(benchmark::State& state) {
  for (auto _ : state) {
    auto r = std::move(vrel::thread::spawn([] {})).join();
    if (r.is_err()) std::abort();
  }
}
BENCHMARK(spawn_join_vrel)->Name("BM_spawn_join/vrel")->UseRealTime();

// What the runtime does at the start and end of each thread it starts.
void with_altstack() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = 131072;
  void* map = mmap(nullptr, page + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED || mprotect(map, page, PROT_NONE) != 0) std::abort();
  stack_t alt{};
  alt.ss_sp = static_cast<char*>(map) + page;
  alt.ss_size = size;
  sigaltstack(&alt, nullptr);
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  off.ss_size = size;
  sigaltstack(&off, nullptr);
  munmap(map, page + size);
}

void spawn_join_std(benchmark::State& state) {
  for (auto _ : state) std::thread(with_altstack).join();
}
BENCHMARK(spawn_join_std)->Name("BM_spawn_join/std_thread")->UseRealTime();

// ---- ping-pong ----

void pingpong_vrel(benchmark::State& state) {
  std::atomic<int> turn{0};  // 0: the benchmark thread's move, 1: the partner's, 2: stop
  const vrel::thread::Thread me = vrel::thread::current();
  vrel::thread::JoinHandle<vrel::Unit> partner = vrel::thread::spawn([&] {
    for (;;) {
      int t;
      while ((t = turn.load(std::memory_order_acquire)) == 0) vrel::thread::park();
      if (t == 2) return;
      turn.store(0, std::memory_order_release);
      me.unpark();
    }
  });
  const vrel::thread::Thread other = partner.thread().clone();
  for (auto _ : state) {
    turn.store(1, std::memory_order_release);
    other.unpark();
    while (turn.load(std::memory_order_acquire) != 0) vrel::thread::park();
  }
  turn.store(2, std::memory_order_release);
  other.unpark();
  (void)std::move(partner).join();
}
BENCHMARK(pingpong_vrel)->Name("BM_park_pingpong/vrel")->UseRealTime();

void pingpong_std(benchmark::State& state) {
  std::mutex m;
  std::condition_variable cv;
  int turn = 0;  // as above
  std::thread partner([&] {
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      cv.wait(lk, [&] { return turn != 0; });
      if (turn == 2) return;
      turn = 0;
      cv.notify_one();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> lk(m);
    turn = 1;
    cv.notify_one();
    cv.wait(lk, [&] { return turn == 0; });
  }
  {
    std::lock_guard<std::mutex> lk(m);
    turn = 2;
  }
  cv.notify_one();
  partner.join();
}
BENCHMARK(pingpong_std)->Name("BM_park_pingpong/mutex_condvar")->UseRealTime();

// ---- once ----

vrel::sync::Once ONCE;
std::once_flag STD_ONCE;
int g_initialized = 0;

void once_vrel(benchmark::State& state) {
  ONCE.call_once([] { ++g_initialized; });
  for (auto _ : state) {
    ONCE.call_once([] { ++g_initialized; });
    benchmark::ClobberMemory();
  }
}
BENCHMARK(once_vrel)->Name("BM_once_fast/vrel");

void once_std(benchmark::State& state) {
  std::call_once(STD_ONCE, [] { ++g_initialized; });
  for (auto _ : state) {
    std::call_once(STD_ONCE, [] { ++g_initialized; });
    benchmark::ClobberMemory();
  }
}
BENCHMARK(once_std)->Name("BM_once_fast/std_call_once");

// ---- barrier ----

// The library's algorithm over the standard primitives.
class StdBarrier {
 public:
  explicit StdBarrier(size_t n) : n_(n) {}
  bool wait() {
    std::unique_lock<std::mutex> lk(m_);
    const size_t local_gen = gen_;
    if (++count_ < n_) {
      cv_.wait(lk, [&] { return local_gen != gen_ || count_ >= n_; });
      return false;
    }
    count_ = 0;
    ++gen_;
    cv_.notify_all();
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  size_t count_ = 0;
  size_t gen_ = 0;
  size_t n_;
};

// One barrier per implementation for the whole run: each of the 4 threads waits once per
// iteration and all run the same number of iterations, so every run ends between generations.
vrel::sync::Barrier& vrel_barrier() {
  static vrel::sync::Barrier b(4);
  return b;
}
StdBarrier& std_same_barrier() {
  static StdBarrier b(4);
  return b;
}
std::barrier<>& std_barrier() {
  static std::barrier<> b(4);
  return b;
}

void barrier_vrel(benchmark::State& state) {
  vrel::sync::Barrier& b = vrel_barrier();
  for (auto _ : state) benchmark::DoNotOptimize(b.wait().is_leader());
}
BENCHMARK(barrier_vrel)->Name("BM_barrier_4/vrel")->Threads(4)->UseRealTime();

void barrier_std_same(benchmark::State& state) {
  StdBarrier& b = std_same_barrier();
  for (auto _ : state) benchmark::DoNotOptimize(b.wait());
}
BENCHMARK(barrier_std_same)->Name("BM_barrier_4/mutex_condvar")->Threads(4)->UseRealTime();

void barrier_std(benchmark::State& state) {
  std::barrier<>& b = std_barrier();
  for (auto _ : state) b.arrive_and_wait();
}
BENCHMARK(barrier_std)->Name("BM_barrier_4/std_barrier")->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vrel::rt::start(argc, argv, [&] {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  });
}
