// Integer rendering and parsing against {fmt} and the C++ library's <charconv> on the same
// inputs: 1024 values whose bit lengths are spread evenly, so every digit count occurs.
//
// Rendering: vrel through the whole formatting path (`fmt::write<"{}">` into a fixed buffer) and
// through `Display` alone (a formatter over the same buffer); {fmt}'s `format_to` of "{}" into a
// character array; `std::to_chars`. Parsing: `from_str_radix(…, 10)` and `std::from_chars` over
// the decimal texts of the same values. On a shared machine compare medians of
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.
#include "vrel/core/num/int_parse.h"
#include "vrel/vrel.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

namespace {

using vrel::u128;
using vrel::u64;

constexpr size_t N = 1024;

const std::vector<u64>& values64() {
  static const std::vector<u64> v = [] {
    std::mt19937_64 rng(42);
    std::vector<u64> out(N);
    for (u64& x : out) x = rng() >> (rng() % 64);
    return out;
  }();
  return v;
}

const std::vector<u128>& values128() {
  static const std::vector<u128> v = [] {
    std::mt19937_64 rng(43);
    std::vector<u128> out(N);
    for (u128& x : out) x = ((u128(rng()) << 64) | rng()) >> (rng() % 128);
    return out;
  }();
  return v;
}

const std::vector<std::string>& texts64() {
  static const std::vector<std::string> v = [] {
    std::vector<std::string> out;
    for (u64 x : values64()) out.push_back(std::to_string(x));
    return out;
  }();
  return v;
}

// u64 rendering.

void BM_vrel_u64_write(benchmark::State& state) {
  const std::vector<u64>& v = values64();
  vrel::fmt::FixedBuf<64> buf;
  size_t i = 0;
  for (auto _ : state) {
    buf.clear();
    benchmark::DoNotOptimize(vrel::fmt::write<"{}">(buf, v[i++ % N]));
    benchmark::DoNotOptimize(buf.as_str().data());
  }
}
BENCHMARK(BM_vrel_u64_write)->Name("BM_u64_render/vrel_write");

void BM_vrel_u64_display(benchmark::State& state) {
  const std::vector<u64>& v = values64();
  vrel::fmt::FixedBuf<64> buf;
  vrel::fmt::Formatter f(buf);
  size_t i = 0;
  for (auto _ : state) {
    buf.clear();
    benchmark::DoNotOptimize(vrel::fmt::Display<u64>::fmt(v[i++ % N], f));
    benchmark::DoNotOptimize(buf.as_str().data());
  }
}
BENCHMARK(BM_vrel_u64_display)->Name("BM_u64_render/vrel_display");

void BM_peer_fmtlib_u64_format_to(benchmark::State& state) {
  const std::vector<u64>& v = values64();
  char buf[64];
  size_t i = 0;
  for (auto _ : state) {
    char* end = fmt::format_to(buf, "{}", v[i++ % N]);
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_peer_fmtlib_u64_format_to)->Name("BM_u64_render/fmtlib_format_to");

void BM_peer_to_chars_u64(benchmark::State& state) {
  const std::vector<u64>& v = values64();
  char buf[64];
  size_t i = 0;
  for (auto _ : state) {
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v[i++ % N]);
    benchmark::DoNotOptimize(r.ptr);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_peer_to_chars_u64)->Name("BM_u64_render/to_chars");

// u128 rendering.

void BM_vrel_u128_write(benchmark::State& state) {
  const std::vector<u128>& v = values128();
  vrel::fmt::FixedBuf<64> buf;
  size_t i = 0;
  for (auto _ : state) {
    buf.clear();
    benchmark::DoNotOptimize(vrel::fmt::write<"{}">(buf, v[i++ % N]));
    benchmark::DoNotOptimize(buf.as_str().data());
  }
}
BENCHMARK(BM_vrel_u128_write)->Name("BM_u128_render/vrel_write");

void BM_peer_fmtlib_u128_format_to(benchmark::State& state) {
  const std::vector<u128>& v = values128();
  char buf[64];
  size_t i = 0;
  for (auto _ : state) {
    char* end = fmt::format_to(buf, "{}", v[i++ % N]);
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_peer_fmtlib_u128_format_to)->Name("BM_u128_render/fmtlib_format_to");

// u64 parsing.

void BM_vrel_u64_from_str_radix(benchmark::State& state) {
  const std::vector<std::string>& t = texts64();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& s = t[i++ % N];
    auto r = vrel::num::from_str_radix<u64>(vrel::Str::from_raw_parts(s.data(), s.size()), 10);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_vrel_u64_from_str_radix)->Name("BM_u64_parse/vrel");

void BM_peer_from_chars_u64(benchmark::State& state) {
  const std::vector<std::string>& t = texts64();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& s = t[i++ % N];
    u64 x = 0;
    std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), x);
    benchmark::DoNotOptimize(r.ptr);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_peer_from_chars_u64)->Name("BM_u64_parse/from_chars");

}  // namespace

BENCHMARK_MAIN();
