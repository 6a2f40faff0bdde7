// UTF-8 validation of 16 KiB and of 1 MiB of text against simdjson's validate_utf8 and against a plain loop
// that validates byte by byte, on ASCII and on mixed Cyrillic, CJK and ASCII text.
#include "vrel/core/str/ops.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

constexpr size_t SIZE = 1 << 20;

std::string make_ascii() {
  std::mt19937 rng(1);
  std::string s;
  while (s.size() < SIZE) s += static_cast<char>(' ' + rng() % 95);
  return s;
}

// Multilingual prose: sentences in Russian (Cyrillic, two bytes a letter, words between spaces),
// Chinese and Japanese (three bytes a character, no spaces) and English, in random order.
std::string make_mixed() {
  std::mt19937 rng(2);
  const char* cyrillic[] = {"\u043f\u0440\u0438\u0432\u0435\u0442", "\u043c\u0438\u0440", "\u0434\u0430\u043d\u043d\u044b\u0435",
                            "\u0441\u0442\u0440\u043e\u043a\u0430", "\u0438", "\u0442\u0435\u043a\u0441\u0442\u0430"};
  const char* cjk[] = {"\u6587\u5b57\u5217", "\u65e5\u672c\u8a9e", "\u4e2d\u6587", "\u691c\u7d22", "\u306e", "\u3067\u3059"};
  const char* ascii_words[] = {"text", "UTF-8", "search", "a", "validation", "of"};
  std::string s;
  while (s.size() < SIZE) {
    const unsigned lang = rng() % 3;
    for (int w = 5 + rng() % 10; w > 0; --w) {
      if (lang == 0) s += cyrillic[rng() % 6], s += ' ';
      else if (lang == 1) s += cjk[rng() % 6];
      else s += ascii_words[rng() % 6], s += ' ';
    }
    s += lang == 1 ? "\u3002" : ". ";
  }
  // Cut at a character boundary at or below SIZE.
  size_t n = SIZE;
  while ((static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

const std::string& ascii() {
  static const std::string s = make_ascii();
  return s;
}
const std::string& mixed() {
  static const std::string s = make_mixed();
  return s;
}

// The first 16 KiB (cut at a character boundary): a buffer that stays in the first-level cache.
std::string cut(const std::string& s, size_t n) {
  while ((static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}
const std::string& ascii_16k() {
  static const std::string s = cut(ascii(), 16 << 10);
  return s;
}
const std::string& mixed_16k() {
  static const std::string s = cut(mixed(), 16 << 10);
  return s;
}

// The straightforward validator: one sequence at a time, ranges checked per byte.
bool byte_loop_validate(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    const uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > n) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

template <const std::string& (*TEXT)()>
void BM_vrel_from_utf8(benchmark::State& state) {
  const std::string& s = TEXT();
  for (auto _ : state) {
    auto r = vrel::str::from_utf8(vrel::Slice<vrel::u8>(reinterpret_cast<const vrel::u8*>(s.data()), s.size()));
    benchmark::DoNotOptimize(r);
    if (r.is_err()) state.SkipWithError("invalid");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
template <const std::string& (*TEXT)()>
void BM_peer_simdjson_validate_utf8(benchmark::State& state) {
  const std::string& s = TEXT();
  for (auto _ : state) {
    bool ok = simdjson::validate_utf8(s.data(), s.size());
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("invalid");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
template <const std::string& (*TEXT)()>
void BM_peer_byte_loop(benchmark::State& state) {
  const std::string& s = TEXT();
  for (auto _ : state) {
    bool ok = byte_loop_validate(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("invalid");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

BENCHMARK(BM_vrel_from_utf8<ascii_16k>)->Name("BM_from_utf8_ascii_16KiB/vrel");
BENCHMARK(BM_peer_simdjson_validate_utf8<ascii_16k>)->Name("BM_from_utf8_ascii_16KiB/simdjson");
BENCHMARK(BM_peer_byte_loop<ascii_16k>)->Name("BM_from_utf8_ascii_16KiB/byte_loop");
BENCHMARK(BM_vrel_from_utf8<mixed_16k>)->Name("BM_from_utf8_mixed_16KiB/vrel");
BENCHMARK(BM_peer_simdjson_validate_utf8<mixed_16k>)->Name("BM_from_utf8_mixed_16KiB/simdjson");
BENCHMARK(BM_peer_byte_loop<mixed_16k>)->Name("BM_from_utf8_mixed_16KiB/byte_loop");
BENCHMARK(BM_vrel_from_utf8<ascii>)->Name("BM_from_utf8_ascii_1MiB/vrel");
BENCHMARK(BM_peer_simdjson_validate_utf8<ascii>)->Name("BM_from_utf8_ascii_1MiB/simdjson");
BENCHMARK(BM_peer_byte_loop<ascii>)->Name("BM_from_utf8_ascii_1MiB/byte_loop");
BENCHMARK(BM_vrel_from_utf8<mixed>)->Name("BM_from_utf8_mixed_1MiB/vrel");
BENCHMARK(BM_peer_simdjson_validate_utf8<mixed>)->Name("BM_from_utf8_mixed_1MiB/simdjson");
BENCHMARK(BM_peer_byte_loop<mixed>)->Name("BM_from_utf8_mixed_1MiB/byte_loop");

}  // namespace

BENCHMARK_MAIN();
