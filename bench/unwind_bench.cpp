// The catch operation against plain C++ on the same work.
//   Sum100/direct vs Sum100/try_call: the cost of the catch frame when nothing panics.
//   Unwind10/cxx_throw vs Unwind10/vrel_panic: a thrown C++ exception and a panic, each caught
//   after unwinding 10 frames that each run a destructor.
#include "vrel/panic_unwind/any_box.h"
#include "vrel/panic_unwind/panic_runtime.h"
#include "vrel/panic_unwind/try_call.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <numeric>

using namespace vrel;
using namespace vrel::panic_unwind;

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

// The closure is the small function: its body is what the catch frame calls.
void Sum100_try_call(benchmark::State& state) {
  std::iota(g_values, g_values + 100, 1);
  const int* p = g_values;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    Result<int, AnyBox> r = try_call([p] {
      int s = 0;
      for (int i = 0; i < 100; ++i) s += p[i];
      return s;
    });
    if (r.is_err()) std::abort();
    benchmark::DoNotOptimize(r.unwrap_unchecked());
  }
}

// The closure only forwards to the out-of-line function: one more call than the direct form.
void Sum100_try_call_forwarding(benchmark::State& state) {
  std::iota(g_values, g_values + 100, 1);
  const int* p = g_values;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    Result<int, AnyBox> r = try_call([p] { return sum100(p); });
    if (r.is_err()) std::abort();
    benchmark::DoNotOptimize(r.unwrap_unchecked());
  }
}

int g_dtors = 0;
struct Guard {
  ~Guard() { benchmark::DoNotOptimize(++g_dtors); }
};

struct StrHolder {
  Str msg;
  RawAnyBox take_box() { return AnyBox::make(msg).into_raw(); }
  AnyRef get() { return AnyRef::of(msg); }
};

[[gnu::noinline]] void raise_panic() {
  StrHolder h{"boom"};
  BoxMeUp b = BoxMeUp::of(h);
  __vrel_start_panic(&b);
  std::abort();
}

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

// Ten frames with destructors between the raise and the catch: descend<9> .. descend<0>.
void Unwind10_cxx_throw(benchmark::State& state) {
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(descend<9, &raise_cxx>(0));
    } catch (const char* msg) {
      benchmark::DoNotOptimize(msg);
    }
  }
}

void Unwind10_vrel_panic(benchmark::State& state) {
  for (auto _ : state) {
    Result<int, AnyBox> r = try_call([] { return descend<9, &raise_panic>(0); });
    if (r.is_ok()) std::abort();
    benchmark::DoNotOptimize(r.unwrap_err_unchecked().downcast_ref<Str>());
  }
}

}  // namespace

BENCHMARK(Sum100_direct);
BENCHMARK(Sum100_try_call);
BENCHMARK(Sum100_try_call_forwarding);
BENCHMARK(Unwind10_cxx_throw);
BENCHMARK(Unwind10_vrel_panic);
BENCHMARK_MAIN();
