// Pattern search and byte search against glibc: `contains` of a 16-byte needle in 1 MiB of
// text against memmem (random text; the adversarial a...ab needle in a haystack of a's, whose
// time per byte should stay close to the random case; and a haystack where every other position
// is a candidate), and the core memrchr/memchr
// against glibc's on 4 KiB to 1 MiB.
#include "vrel/core/slice/memchr.h"
#include "vrel/core/str/ops.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

namespace {

constexpr size_t SIZE = 1 << 20;

struct Case {
  std::string haystack, needle;
};

// Random lower-case words; the needle (random letters too) is placed once, at the very end,
// so that every search reads the whole haystack.
const Case& random_text() {
  static const Case c = [] {
    std::mt19937 rng(5);
    Case k;
    for (int i = 0; i < 16; ++i) k.needle += static_cast<char>('a' + rng() % 26);
    while (k.haystack.size() < SIZE - 16) k.haystack += (rng() % 6 == 0) ? ' ' : static_cast<char>('a' + rng() % 26);
    k.haystack.resize(SIZE - 16);
    k.haystack += k.needle;
    return k;
  }();
  return c;
}

const Case& adversarial() {
  static const Case c = [] {
    Case k;
    k.haystack.assign(SIZE, 'a');
    k.needle.assign(15, 'a');
    k.needle += 'b';
    return k;
  }();
  return c;
}

// Candidates everywhere: every other position of "abab…" has the needle's last byte and the
// differing byte before it in place, and each one must be rejected by the full comparison.
const Case& dense_candidates() {
  static const Case c = [] {
    Case k;
    while (k.haystack.size() < SIZE) k.haystack += "ab";
    k.needle.assign(14, 'a');
    k.needle += "ba";
    return k;
  }();
  return c;
}

template <const Case& (*C)()>
void BM_vrel_contains(benchmark::State& state) {
  const Case& c = C();
  const vrel::Str h = vrel::Str::from_raw_parts(c.haystack.data(), c.haystack.size());
  const vrel::Str n = vrel::Str::from_raw_parts(c.needle.data(), c.needle.size());
  for (auto _ : state) benchmark::DoNotOptimize(h.contains(n));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.haystack.size()));
}
template <const Case& (*C)()>
void BM_peer_glibc_memmem(benchmark::State& state) {
  const Case& c = C();
  for (auto _ : state)
    benchmark::DoNotOptimize(memmem(c.haystack.data(), c.haystack.size(), c.needle.data(), c.needle.size()) != nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.haystack.size()));
}

BENCHMARK(BM_vrel_contains<random_text>)->Name("BM_contains16_random_1MiB/vrel");
BENCHMARK(BM_peer_glibc_memmem<random_text>)->Name("BM_contains16_random_1MiB/glibc_memmem");
BENCHMARK(BM_vrel_contains<adversarial>)->Name("BM_contains16_adversarial_1MiB/vrel");
BENCHMARK(BM_peer_glibc_memmem<adversarial>)->Name("BM_contains16_adversarial_1MiB/glibc_memmem");
BENCHMARK(BM_vrel_contains<dense_candidates>)->Name("BM_contains16_dense_candidates_1MiB/vrel");
BENCHMARK(BM_peer_glibc_memmem<dense_candidates>)->Name("BM_contains16_dense_candidates_1MiB/glibc_memmem");

// The searched text (n - 1 bytes from s + 1) holds no match, so both searches scan all of it; for
// memrchr the byte sits just before the text, where a search that read past its start would
// find it.
std::string& bytes_for(size_t n) {
  static std::string s;
  s.assign(n + 1, 'x');
  return s;
}

void BM_vrel_memrchr(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::string& s = bytes_for(n);
  s[0] = '\n';
  const vrel::Slice<vrel::u8> text(reinterpret_cast<const vrel::u8*>(s.data()) + 1, n - 1);
  for (auto _ : state) benchmark::DoNotOptimize(vrel::slice::memrchr('\n', text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
void BM_peer_glibc_memrchr(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::string& s = bytes_for(n);
  s[0] = '\n';
  for (auto _ : state) benchmark::DoNotOptimize(memrchr(s.data() + 1, '\n', n - 1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
void BM_vrel_memchr(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::string& s = bytes_for(n);
  const vrel::Slice<vrel::u8> text(reinterpret_cast<const vrel::u8*>(s.data()) + 1, n - 1);
  for (auto _ : state) benchmark::DoNotOptimize(vrel::slice::memchr('\n', text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
void BM_peer_glibc_memchr(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::string& s = bytes_for(n);
  for (auto _ : state) benchmark::DoNotOptimize(memchr(s.data() + 1, '\n', n - 1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

BENCHMARK(BM_vrel_memrchr)->Name("BM_memrchr/vrel_core")->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_peer_glibc_memrchr)->Name("BM_memrchr/glibc")->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_vrel_memchr)->Name("BM_memchr/vrel_core")->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_peer_glibc_memchr)->Name("BM_memchr/glibc")->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
