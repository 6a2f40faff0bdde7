// The formatting engine against {fmt} and the C library's snprintf on the same request: literal
// text and three text arguments, one of them with width and alignment.
#include "vrel/vrel.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The typical-line benchmarks for vrel and {fmt} pass the lengths 4, 7 and 7 as literals, so a
// changed text needs its count changed there too.
constexpr const char* NAME = "vrel";
constexpr const char* KIND = "runtime";
constexpr const char* WHERE = "library";

void BM_vrel_fmt_write(benchmark::State& state) {
  // The finished line takes 59 bytes, the padded field included, so 256 leaves ample room.
  vrel::fmt::FixedBuf<256> buf;
  vrel::Str a = vrel::Str::from_raw_parts(NAME, 4), b = vrel::Str::from_raw_parts(KIND, 7),
            c = vrel::Str::from_raw_parts(WHERE, 7);
  for (auto _ : state) {
    // Each round must start from an empty buffer, otherwise the lines would pile up behind one
    // another.
    buf.clear();
    // The width applies to the 7-letter "runtime", which gets five spaces in front to fill 12
    // columns.
    benchmark::DoNotOptimize(vrel::fmt::write<"name: {}, kind: {:>12}, lives in the {} layer\n">(buf, a, b, c));
    benchmark::DoNotOptimize(buf.as_str().data());
  }
}
BENCHMARK(BM_vrel_fmt_write)->Name("BM_typical_line/vrel");

void BM_peer_fmtlib_format_to(benchmark::State& state) {
  // The buffer lives outside the loop and clear() keeps its storage, so rounds after the first
  // reuse the same memory.
  fmt::memory_buffer buf;
  fmt::string_view a(NAME, 4), b(KIND, 7), c(WHERE, 7);
  for (auto _ : state) {
    buf.clear();
    fmt::format_to(std::back_inserter(buf), "name: {}, kind: {:>12}, lives in the {} layer\n", a, b, c);
    benchmark::DoNotOptimize(buf.data());
  }
}
BENCHMARK(BM_peer_fmtlib_format_to)->Name("BM_typical_line/fmtlib_format_to");

void BM_peer_snprintf(benchmark::State& state) {
  char buf[256];
  // The pointers themselves are volatile, so they are reloaded every round and the compiler cannot
  // work out the texts and format the line ahead of time.
  const char* volatile a = NAME;
  const char* volatile b = KIND;
  const char* volatile c = WHERE;
  for (auto _ : state) {
    // A plain %12s pads on the left, which matches {:>12} in the other two.
    const int n = std::snprintf(buf, sizeof buf, "name: %s, kind: %12s, lives in the %s layer\n", a, b, c);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_peer_snprintf)->Name("BM_typical_line/snprintf");

// Run-time format strings against {fmt}'s `vformat`: a few shapes of message (text with a padded
// number, floats, hex and a text, a longer line), each rendered into a new string.
struct Item {
  const char* name;
  unsigned count;
  double ratio;
  unsigned long id;
};
// The ids exercise the zero-padded hex field of width 10, prefix included: 0xBEEF becomes
// 0x0000beef, while 1 << 40 needs 11 digits and overruns the width.
constexpr Item ITEMS[] = {{"box", 12, 0.125, 0xBEEF}, {"a longer name", 40'000, 12345.678, 7}, {"x", 0, -1.5, 1ul << 40}};
// Both run-time benchmarks pair these with arguments by index, so a reordered or altered entry
// needs the matching call changed in each. The last one numbers its arguments and uses the name
// twice.
constexpr const char* FORMATS[] = {
    "{} has {:>6} items",
    "ratio {:.3} or {:e}",
    "[{:#010x}] {}",
    "{0}: {1} items, ratio {2:.2}, id {3:x}, name again {0:?}",
};

void BM_format_runtime_vrel(benchmark::State& state) {
  vrel::Str formats[4];
  // Format lengths are measured once, before timing starts; the name lengths are taken inside the
  // loop, for both libraries alike.
  for (int k = 0; k < 4; ++k) formats[k] = vrel::Str::from_raw_parts(FORMATS[k], std::strlen(FORMATS[k]));
  for (auto _ : state) {
    for (const Item& it : ITEMS) {
      const vrel::Str name = vrel::Str::from_raw_parts(it.name, std::strlen(it.name));
      auto a = vrel::format_runtime(formats[0], name, it.count);
      auto b = vrel::format_runtime(formats[1], it.ratio, it.ratio);
      auto c = vrel::format_runtime(formats[2], it.id, name);
      auto d = vrel::format_runtime(formats[3], name, it.count, it.ratio, it.id);
      // The format is interpreted at run time, so the call yields a result to unwrap first. Taking
      // the pointer keeps the rendered string from being optimized away.
      benchmark::DoNotOptimize(a.unwrap().as_ptr());
      benchmark::DoNotOptimize(b.unwrap().as_ptr());
      benchmark::DoNotOptimize(c.unwrap().as_ptr());
      benchmark::DoNotOptimize(d.unwrap().as_ptr());
    }
  }
}
BENCHMARK(BM_format_runtime_vrel)->Name("BM_format_runtime/vrel");

void BM_format_runtime_fmtlib(benchmark::State& state) {
  fmt::string_view formats[4];
  for (int k = 0; k < 4; ++k) formats[k] = fmt::string_view(FORMATS[k], std::strlen(FORMATS[k]));
  for (auto _ : state) {
    for (const Item& it : ITEMS) {
      const fmt::string_view name(it.name, std::strlen(it.name));
      // The argument store is a temporary that may refer to name and it; it lasts until the full
      // expression ends, which covers the vformat call.
      std::string a = fmt::vformat(formats[0], fmt::make_format_args(name, it.count));
      std::string b = fmt::vformat(formats[1], fmt::make_format_args(it.ratio, it.ratio));
      std::string c = fmt::vformat(formats[2], fmt::make_format_args(it.id, name));
      std::string d = fmt::vformat(formats[3], fmt::make_format_args(name, it.count, it.ratio, it.id));
      benchmark::DoNotOptimize(a.data());
      benchmark::DoNotOptimize(b.data());
      benchmark::DoNotOptimize(c.data());
      benchmark::DoNotOptimize(d.data());
    }
  }
}
BENCHMARK(BM_format_runtime_fmtlib)->Name("BM_format_runtime/fmtlib");

}  // namespace

BENCHMARK_MAIN();
