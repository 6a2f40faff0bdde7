// Panics through the whole runtime against plain C++ on the same work.
//   Sum100/direct vs Sum100/catch_unwind: the cost of a panic boundary when nothing panics (the
//   closure doing the work itself, or forwarding to the out-of-line function).
//   Unwind10/cxx_throw vs Unwind10/panic: a thrown C++ exception and a panic (through the panic
//   handler: counting, the hook lock, a silent hook, the payload, unwinding, the catch and its
//   counting back), each caught after unwinding 10 frames that each run a destructor.
//   Unwind10/resume_unwind: the same without the hook (a resumed panic).
#include "vrel/alloc/any_box.h"
#include "vrel/core/panicking.h"
#include "vrel/system/panic/panic.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <numeric>

using namespace vrel;

namespace {

int g_values[100];

[[gnu::noinline]] int sum100(const int* v) {
  int s = 0;
  for (int i = 0; i < 100; ++i) s += v[i];
  return s;
}

void Sum100_direct(benchmark::State& state) {
  std::iota(g_values, g_values + 100, 1);
  const int* p = g_values;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(sum100(p));
  }
}

// The closure is the small function: the catch frame calls its body.
void Sum100_catch_unwind(benchmark::State& state) {
  std::iota(g_values, g_values + 100, 1);
  const int* p = g_values;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    auto r = panic::catch_unwind([p] {
      int s = 0;
      for (int i = 0; i < 100; ++i) s += p[i];
      return s;
    });
    if (r.is_err()) std::abort();
    benchmark::DoNotOptimize(r.unwrap_unchecked());
  }
}

// The closure only forwards to the out-of-line function: one call more than the direct form.
void Sum100_catch_unwind_forwarding(benchmark::State& state) {
  std::iota(g_values, g_values + 100, 1);
  const int* p = g_values;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    auto r = panic::catch_unwind([p] { return sum100(p); });
    if (r.is_err()) std::abort();
    benchmark::DoNotOptimize(r.unwrap_unchecked());
  }
}

int g_dtors = 0;
struct Guard {
  ~Guard() { benchmark::DoNotOptimize(++g_dtors); }
};

[[gnu::noinline]] void raise_panic() { panicking::panic("boom", Location{}); }
[[gnu::noinline]] void raise_resumed() { panic::resume_unwind(AnyBox::make(Str("boom"))); }
[[gnu::noinline]] void raise_cxx() { throw "boom"; }

template <int N, void (*Raise)()>
[[gnu::noinline]] int descend(int x) {
  Guard g;
  if constexpr (N == 0) {
    Raise();
    return x;
  } else {
    return descend<N - 1, Raise>(x + 1) + 1;
  }
}

void Unwind10_cxx_throw(benchmark::State& state) {
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(descend<9, &raise_cxx>(0));
    } catch (const char* msg) {
      benchmark::DoNotOptimize(msg);
    }
  }
}

template <void (*Raise)()>
void Unwind10_vrel(benchmark::State& state) {
  panic::Hook saved = panic::take_hook();
  panic::set_hook([](const PanicInfo& info) { benchmark::DoNotOptimize(info.payload()); });
  for (auto _ : state) {
    auto r = panic::catch_unwind([] { return descend<9, Raise>(0); });
    if (r.is_ok()) std::abort();
    benchmark::DoNotOptimize(r.unwrap_err_unchecked().template downcast_ref<Str>());
  }
  panic::set_hook(std::move(saved));
}

void Unwind10_panic(benchmark::State& state) { Unwind10_vrel<&raise_panic>(state); }
void Unwind10_resume_unwind(benchmark::State& state) { Unwind10_vrel<&raise_resumed>(state); }

}  // namespace

BENCHMARK(Sum100_direct)->Name("BM_sum100/direct_call");
BENCHMARK(Sum100_catch_unwind)->Name("BM_sum100/vrel_catch_unwind");
BENCHMARK(Sum100_catch_unwind_forwarding)->Name("BM_sum100/vrel_catch_unwind_forwarding");
BENCHMARK(Unwind10_cxx_throw)->Name("BM_unwind10/cxx_throw");
BENCHMARK(Unwind10_panic)->Name("BM_unwind10/vrel_panic");
BENCHMARK(Unwind10_resume_unwind)->Name("BM_unwind10/vrel_resume_unwind");
BENCHMARK_MAIN();
