// The formatting engine against {fmt} on the same request: literal text and three text
// arguments, one of them with width and alignment.
#include "vrel/vrel.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

constexpr const char* NAME = "vrel";
constexpr const char* KIND = "runtime";
constexpr const char* WHERE = "library";

void BM_vrel_fmt_write(benchmark::State& state) {
  vrel::fmt::FixedBuf<256> buf;
  vrel::Str a = vrel::Str::from_raw_parts(NAME, 4), b = vrel::Str::from_raw_parts(KIND, 7),
            c = vrel::Str::from_raw_parts(WHERE, 7);
  for (auto _ : state) {
    buf.clear();
    benchmark::DoNotOptimize(vrel::fmt::write<"name: {}, kind: {:>12}, lives in the {} layer\n">(buf, a, b, c));
    benchmark::DoNotOptimize(buf.as_str().data());
  }
}
BENCHMARK(BM_vrel_fmt_write);

void BM_peer_fmtlib_format_to(benchmark::State& state) {
  fmt::memory_buffer buf;
  fmt::string_view a(NAME, 4), b(KIND, 7), c(WHERE, 7);
  for (auto _ : state) {
    buf.clear();
    fmt::format_to(std::back_inserter(buf), "name: {}, kind: {:>12}, lives in the {} layer\n", a, b, c);
    benchmark::DoNotOptimize(buf.data());
  }
}
BENCHMARK(BM_peer_fmtlib_format_to);

}  // namespace

BENCHMARK_MAIN();
