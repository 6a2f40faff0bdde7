// Growable buffers and formatting into a new string, each beside its peer on the same input:
//   Vec<u64>::push of 10^7 elements           vs  std::vector<uint64_t>::push_back (libstdc++)
//   String built from 10^6 small appends      vs  std::string::append (libstdc++)
//   vrel::format<"{} {}"> of two texts        vs  fmt::format("{} {}") ({fmt})
// Containers start empty each iteration (no reservation), so growth is part of the cost.
#include "vrel/alloc/fmt.h"
#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/vrel.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr size_t PUSHES = 10'000'000;
constexpr size_t APPENDS = 1'000'000;

void BM_vrel_vec_push(benchmark::State& state) {
  for (auto _ : state) {
    vrel::Vec<vrel::u64> v;
    for (size_t i = 0; i < PUSHES; ++i) v.push(i);
    benchmark::DoNotOptimize(v.as_ptr());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_vrel_vec_push)->Name("BM_vec_push_growing/vrel")->Unit(benchmark::kMillisecond);

void BM_peer_std_vector_push_back(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint64_t> v;
    for (size_t i = 0; i < PUSHES; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_peer_std_vector_push_back)->Name("BM_vec_push_growing/std_vector")->Unit(benchmark::kMillisecond);

// Refilling a buffer that already has room: growth is taken out, so what is left is the push
// itself (the length check, the element store and the length update).
constexpr size_t REFILL = 1'000'000;

void BM_vrel_vec_push_reserved(benchmark::State& state) {
  vrel::Vec<vrel::u64> v = vrel::Vec<vrel::u64>::with_capacity(REFILL);
  for (auto _ : state) {
    v.clear();
    for (size_t i = 0; i < REFILL; ++i) v.push(i);
    benchmark::DoNotOptimize(v.as_ptr());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_vrel_vec_push_reserved)->Name("BM_vec_push_reserved/vrel")->Unit(benchmark::kMicrosecond);

void BM_peer_std_vector_push_back_reserved(benchmark::State& state) {
  std::vector<uint64_t> v;
  v.reserve(REFILL);
  for (auto _ : state) {
    v.clear();
    for (size_t i = 0; i < REFILL; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_peer_std_vector_push_back_reserved)->Name("BM_vec_push_reserved/std_vector")->Unit(benchmark::kMicrosecond);

// The same refill through a reference, as when the array is a member of something else: the
// array's words stay in memory and every push writes its length back.
template <class V>
[[gnu::noinline]] void refill(V& v) {
  v.clear();
  for (size_t i = 0; i < REFILL; ++i) {
    if constexpr (requires { v.push_back(i); }) {
      v.push_back(i);
    } else {
      v.push(i);
    }
  }
}

void BM_vrel_vec_push_reserved_by_reference(benchmark::State& state) {
  vrel::Vec<vrel::u64> v = vrel::Vec<vrel::u64>::with_capacity(REFILL);
  for (auto _ : state) {
    refill(v);
    benchmark::DoNotOptimize(v.as_ptr());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_vrel_vec_push_reserved_by_reference)->Name("BM_vec_push_reserved_by_reference/vrel")->Unit(benchmark::kMicrosecond);

void BM_peer_std_vector_push_back_reserved_by_reference(benchmark::State& state) {
  std::vector<uint64_t> v;
  v.reserve(REFILL);
  for (auto _ : state) {
    refill(v);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_peer_std_vector_push_back_reserved_by_reference)->Name("BM_vec_push_reserved_by_reference/std_vector")->Unit(benchmark::kMicrosecond);

// One ASCII character at a time into a string with room for all of them.
void BM_vrel_string_push_reserved(benchmark::State& state) {
  vrel::String s = vrel::String::with_capacity(REFILL);
  for (auto _ : state) {
    s.clear();
    for (size_t i = 0; i < REFILL; ++i) s.push(static_cast<char32_t>('a' + (i & 15)));
    benchmark::DoNotOptimize(s.as_ptr());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_vrel_string_push_reserved)->Name("BM_string_push_reserved/vrel")->Unit(benchmark::kMicrosecond);

void BM_peer_std_string_push_back_reserved(benchmark::State& state) {
  std::string s;
  s.reserve(REFILL);
  for (auto _ : state) {
    s.clear();
    for (size_t i = 0; i < REFILL; ++i) s.push_back(static_cast<char>('a' + (i & 15)));
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_peer_std_string_push_back_reserved)->Name("BM_string_push_reserved/std_string")->Unit(benchmark::kMicrosecond);

// Pieces of 1 to 8 bytes, cycled.
const char* const WORDS[] = {"a", "to", "the", "of it", "vrel ", "buffer", "strings", "appends!"};
size_t word_len(size_t i) { return i % 8 + 1; }

void BM_vrel_string_push_str(benchmark::State& state) {
  for (auto _ : state) {
    vrel::String s;
    for (size_t i = 0; i < APPENDS; ++i) s.push_str(vrel::Str::from_raw_parts(WORDS[i % 8], word_len(i)));
    benchmark::DoNotOptimize(s.as_ptr());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_vrel_string_push_str)->Name("BM_string_push_str_growing/vrel")->Unit(benchmark::kMillisecond);

void BM_peer_std_string_append(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (size_t i = 0; i < APPENDS; ++i) s.append(WORDS[i % 8], word_len(i));
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_peer_std_string_append)->Name("BM_string_push_str_growing/std_string")->Unit(benchmark::kMillisecond);

// Two texts: short (the result fits libstdc++'s in-place buffer of 15 bytes, so the peer does
// not allocate at all) and medium (both sides allocate).
const char* const SHORT_A = "hello";
const char* const SHORT_B = "world";
const char* const MEDIUM_A = "/usr/local/share/vrel";
const char* const MEDIUM_B = "runtime-library.conf";

template <bool MEDIUM>
void BM_vrel_format_two_texts(benchmark::State& state) {
  const char* a = MEDIUM ? MEDIUM_A : SHORT_A;
  const char* b = MEDIUM ? MEDIUM_B : SHORT_B;
  vrel::Str x = vrel::Str::from_raw_parts(a, strlen(a)), y = vrel::Str::from_raw_parts(b, strlen(b));
  benchmark::DoNotOptimize(x);
  benchmark::DoNotOptimize(y);
  for (auto _ : state) {
    vrel::String s = vrel::format<"{} {}">(x, y);
    benchmark::DoNotOptimize(s.as_ptr());
  }
}
BENCHMARK(BM_vrel_format_two_texts<false>)->Name("BM_format_two_texts/vrel/short");
BENCHMARK(BM_vrel_format_two_texts<true>)->Name("BM_format_two_texts/vrel/medium");

template <bool MEDIUM>
void BM_peer_fmtlib_format_two_texts(benchmark::State& state) {
  const char* a = MEDIUM ? MEDIUM_A : SHORT_A;
  const char* b = MEDIUM ? MEDIUM_B : SHORT_B;
  fmt::string_view x(a, strlen(a)), y(b, strlen(b));
  benchmark::DoNotOptimize(x);
  benchmark::DoNotOptimize(y);
  for (auto _ : state) {
    std::string s = fmt::format("{} {}", x, y);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_peer_fmtlib_format_two_texts<false>)->Name("BM_format_two_texts/fmtlib/short");
BENCHMARK(BM_peer_fmtlib_format_two_texts<true>)->Name("BM_format_two_texts/fmtlib/medium");

}  // namespace

BENCHMARK_MAIN();
