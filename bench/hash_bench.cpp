// Hashing and the hash map against their peers, on the same inputs:
//   SipHash-1-3 and SipHash-2-4 of 8-, 16-, 64-byte and 64 KiB messages, vrel as one `write`
//   plus the finish, against highwayhash's one-shot `SipHash13` and `SipHash`;
//   HashMap<u64, u64> and HashMap<String, u64> (16-byte keys), 10^6 random entries: insertion
//   into an empty map (growing as it goes, and into a reserved one), lookups that hit, lookups
//   that miss, and erasing every entry, against absl::flat_hash_map and std::unordered_map with
//   the same hasher (the map's RandomState through a functor); and the memory each holds per
//   entry at 10^6 u64 entries (the heap's own count of bytes in use, allocator overhead
//   included), reported as the counter `bytes_per_entry`.
#include "vrel/alloc/string.h"
#include "vrel/core/hash/sip.h"
#include "vrel/system/collections/hash/map.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>
#include <highwayhash/sip_hash.h>
#include <malloc.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using vrel::u64;
using vrel::u8;
using vrel::usize;
using vrel::collections::HashMap;
using vrel::collections::RandomState;

// ---- SipHash ----------------------------------------------------------------------------------

constexpr usize MESSAGES = 64;

// MESSAGES different messages of `len` bytes, back to back.
const std::vector<u8>& messages(usize len) {
  // Slots are indexed directly by message length, so 65537 of them make 65536 the longest length
  // allowed. The outer vector is never resized, which keeps the returned references valid.
  static std::vector<std::vector<u8>> cache(65537);
  std::vector<u8>& m = cache[len];
  if (m.empty()) {
    // Seeding with the length gives each size the same bytes in every run and for both libraries.
    std::mt19937_64 rng(len);
    // The extra byte keeps a filled slot non-empty even for length 0, since emptiness is what
    // marks a slot as not yet made. Length 8 gives 8 * 64 + 1 = 513 bytes.
    m.resize(len * MESSAGES + 1);
    for (u8& b : m) b = static_cast<u8>(rng());
  }
  return m;
}

// Both sides use the same key: vrel's hashers take the two words as separate constructor
// arguments, highwayhash takes the array.
alignas(16) const highwayhash::HH_U64 KEY[2] = {0x0706050403020100, 0x0f0e0d0c0b0a0908};

template <class H>
void BM_vrel_sip(benchmark::State& state) {
  const usize len = static_cast<usize>(state.range(0));
  const u8* base = messages(len).data();
  for (auto _ : state) {
    u64 sum = 0;
    for (usize i = 0; i < MESSAGES; ++i) {
      // A new hasher for each message puts the keying into the timed work, as it is in the
      // one-shot peer functions.
      H h(KEY[0], KEY[1]);
      h.write(base + i * len, len);
      // Adding up the results makes every hash count towards a value that is kept; wrapping around
      // is harmless for unsigned numbers.
      sum += h.finish();
    }
    benchmark::DoNotOptimize(sum);
  }
  // One iteration hashes all 64 messages, so at length 65536 it accounts for 4 MiB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MESSAGES * len));
}

// The flag selects the peer function at compile time, so the timed loop holds no branch on it:
// true gives SipHash13, false SipHash.
template <bool ROUNDS13>
void BM_highwayhash_sip(benchmark::State& state) {
  const usize len = static_cast<usize>(state.range(0));
  const char* base = reinterpret_cast<const char*>(messages(len).data());
  for (auto _ : state) {
    u64 sum = 0;
    for (usize i = 0; i < MESSAGES; ++i) {
      if constexpr (ROUNDS13)
        sum += highwayhash::SipHash13(KEY, base + i * len, len);
      else
        sum += highwayhash::SipHash(KEY, base + i * len, len);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MESSAGES * len));
}

// Expands to the calls chained onto a registration, with the semicolon left to the place of use.
// Sizes above 65536 would index past the cache in messages().
#define VREL_SIP_SIZES ->Arg(8)->Arg(16)->Arg(64)->Arg(65536)
BENCHMARK(BM_vrel_sip<vrel::hash::SipHasher13>)->Name("BM_siphash13/vrel") VREL_SIP_SIZES;
BENCHMARK(BM_highwayhash_sip<true>)->Name("BM_siphash13/highwayhash") VREL_SIP_SIZES;
BENCHMARK(BM_vrel_sip<vrel::hash::SipHasher24>)->Name("BM_siphash24/vrel") VREL_SIP_SIZES;
BENCHMARK(BM_highwayhash_sip<false>)->Name("BM_siphash24/highwayhash") VREL_SIP_SIZES;

// ---- maps ---------------------------------------------------------------------------------------

constexpr usize N = 1000000;

// The map's own hasher, for the peers: the same keys, the same bytes fed.
struct SameHasher {
  // A map keeps its hasher for life and a copied map copies it too, so keys are found again under
  // the same state.
  RandomState state;
  size_t operator()(u64 k) const { return vrel::hash::hash_one(state, k); }
  size_t operator()(const std::string& s) const {
    return vrel::hash::hash_one(state, vrel::Str::from_raw_parts(s.data(), s.size()));
  }
};

using AbslU64 = absl::flat_hash_map<u64, u64, SameHasher>;
using StdU64 = std::unordered_map<u64, u64, SameHasher>;
using VrelU64 = HashMap<u64, u64>;
using AbslStr = absl::flat_hash_map<std::string, u64, SameHasher>;
using StdStr = std::unordered_map<std::string, u64, SameHasher>;
using VrelStr = HashMap<vrel::String, u64>;

// Keys present (inserted in one random order, looked up and erased in another) and absent.
struct U64Keys {
  std::vector<u64> insert, probe, miss;
};
const U64Keys& u64_keys() {
  static const U64Keys k = [] {
    std::mt19937_64 rng(42);
    U64Keys out;
    out.insert.resize(N);
    // Draws are not checked for duplicates, here or against the miss keys: with 10^6 values out of
    // 2^64 the chance of a clash is below one in ten million.
    for (u64& x : out.insert) x = rng();
    out.probe = out.insert;
    // Probing in insertion order could walk a node-based map's memory in the order it was
    // allocated and flatter it. The shuffle has its own generator, so it does not affect which
    // miss keys are drawn.
    std::shuffle(out.probe.begin(), out.probe.end(), std::mt19937_64(7));
    out.miss.resize(N);
    for (u64& x : out.miss) x = rng();
    return out;
  }();
  return k;
}

std::string random_text(std::mt19937_64& rng) {
  // With libstdc++, 16 characters are one more than a std::string stores inline, so each key has
  // its own heap block.
  std::string s(16, ' ');
  for (char& c : s) c = static_cast<char>('a' + rng() % 26);
  return s;
}
struct StrKeys {
  std::vector<std::string> insert, probe, miss;
  std::vector<vrel::String> vinsert;
};
const StrKeys& str_keys() {
  static const StrKeys k = [] {
    std::mt19937_64 rng(43);
    StrKeys out;
    for (usize i = 0; i < N; ++i) out.insert.push_back(random_text(rng));
    out.probe = out.insert;
    std::shuffle(out.probe.begin(), out.probe.end(), std::mt19937_64(8));
    for (usize i = 0; i < N; ++i) out.miss.push_back(random_text(rng));
    // Built at the same indices as insert, so put_text can use one index for either string type
    // and no conversion from std::string is timed.
    for (const std::string& s : out.insert) out.vinsert.push_back(vrel::String::from(vrel::Str::from_raw_parts(s.data(), s.size())));
    return out;
  }();
  return k;
}
vrel::Str view(const std::string& s) { return vrel::Str::from_raw_parts(s.data(), s.size()); }

// The same operation for every map kind.
template <class M>
void put(M& m, u64 k, u64 v) {
  // The requires test picks the call by what the map offers: the peers have insert_or_assign,
  // while vrel's map falls to insert with key and value as separate arguments.
  if constexpr (requires { m.insert_or_assign(k, v); })
    m.insert_or_assign(k, v);
  else
    m.insert(k, v);
}
template <class M>
bool has(const M& m, u64 k) {
  if constexpr (requires { m.contains_key(k); })
    return m.contains_key(k);
  else
    return m.find(k) != m.end();
}
template <class M>
void erase(M& m, u64 k) {
  if constexpr (requires { m.remove(k); })
    (void)m.remove(k);
  else
    m.erase(k);
}
template <class M>
void reserve(M& m, usize n) {
  m.reserve(n);
}

template <class M>
M filled_u64() {
  M m;
  for (u64 k : u64_keys().insert) put(m, k, k);
  return m;
}

template <class M, bool RESERVED>
void BM_u64_insert(benchmark::State& state) {
  // Fetching the keys here builds them before the timed loop begins.
  const auto& keys = u64_keys().insert;
  for (auto _ : state) {
    // The map is local to the round, so destroying it is timed along with the inserts.
    M m;
    // The reservation itself is timed; what it spares is the repeated growing and rehashing.
    if constexpr (RESERVED) reserve(m, N);
    for (u64 k : keys) put(m, k, k);
    benchmark::DoNotOptimize(&m);
  }
}
template <class M, bool HITS>
void BM_u64_lookup(benchmark::State& state) {
  const M m = filled_u64<M>();
  const auto& probes = HITS ? u64_keys().probe : u64_keys().miss;
  for (auto _ : state) {
    usize found = 0;
    // Each hit adds one, so a run over the present keys ends at 1,000,000.
    for (u64 k : probes) found += has(m, k);
    benchmark::DoNotOptimize(found);
  }
}
template <class M>
void BM_u64_erase(benchmark::State& state) {
  const M full = filled_u64<M>();
  for (auto _ : state) {
    state.PauseTiming();
    // Erasing empties the map, so every round needs a full copy, made while the clock is stopped.
    M m = full;
    state.ResumeTiming();
    for (u64 k : u64_keys().probe) erase(m, k);
    benchmark::DoNotOptimize(&m);
  }
}
size_t heap_in_use() {
  const struct mallinfo2 mi = mallinfo2();
  // glibc counts blocks it maps separately, as it does for large tables, in hblkhd and not in
  // uordblks, so the sum is needed to see both tables and small nodes.
  return mi.uordblks + mi.hblkhd;
}
template <class M>
void BM_u64_memory(benchmark::State& state) {
  double per = 0;
  (void)u64_keys();  // (made before the count starts)
  for (auto _ : state) {
    const size_t before = heap_in_use();
    M m = filled_u64<M>();
    // Read while the map is still alive. Growth of 40,000,000 bytes, for example, would give 40
    // per entry.
    per = static_cast<double>(heap_in_use() - before) / N;
    benchmark::DoNotOptimize(&m);
  }
  state.counters["bytes_per_entry"] = per;
}

// The comma before the extra arguments appears only when there are some, so u64_erase, which has
// none, still expands correctly. NAME must be a string literal, as it is joined to its neighbours,
// and the semicolons are already included.
#define VREL_MAP_BENCH(NAME, FN, ...)                                                            \
  BENCHMARK_TEMPLATE(FN, VrelU64 __VA_OPT__(, ) __VA_ARGS__)->Name("BM_" NAME "/vrel")->Unit(benchmark::kMillisecond); \
  BENCHMARK_TEMPLATE(FN, AbslU64 __VA_OPT__(, ) __VA_ARGS__)->Name("BM_" NAME "/absl")->Unit(benchmark::kMillisecond); \
  BENCHMARK_TEMPLATE(FN, StdU64 __VA_OPT__(, ) __VA_ARGS__)->Name("BM_" NAME "/std")->Unit(benchmark::kMillisecond);

// The trailing flag means RESERVED for the insert benchmark and HITS for the lookup one.
VREL_MAP_BENCH("u64_insert", BM_u64_insert, false)
VREL_MAP_BENCH("u64_insert_reserved", BM_u64_insert, true)
VREL_MAP_BENCH("u64_lookup_hit", BM_u64_lookup, true)
VREL_MAP_BENCH("u64_lookup_miss", BM_u64_lookup, false)
VREL_MAP_BENCH("u64_erase", BM_u64_erase)
VREL_MAP_BENCH("u64_memory", BM_u64_memory)

// ---- 16-byte text keys ----------------------------------------------------------------------

template <class M>
void put_text(M& m, usize i) {
  // The clone leaves the shared key table intact for later rounds; the peers likewise copy their
  // std::string into the map, so each side pays for a key copy.
  if constexpr (std::is_same_v<M, VrelStr>)
    m.insert(str_keys().vinsert[i].clone(), i);
  else
    m.insert_or_assign(str_keys().insert[i], i);
}
template <class M>
bool has_text(const M& m, const std::string& s) {
  // The lookup borrows the std::string's bytes through view(), so no vrel::String has to be built
  // for a probe.
  if constexpr (std::is_same_v<M, VrelStr>)
    return m.contains_key(view(s));
  else
    return m.find(s) != m.end();
}
template <class M>
M filled_text() {
  M m;
  for (usize i = 0; i < N; ++i) put_text(m, i);
  return m;
}

template <class M>
void BM_text_insert(benchmark::State& state) {
  for (auto _ : state) {
    M m;
    for (usize i = 0; i < N; ++i) put_text(m, i);
    benchmark::DoNotOptimize(&m);
  }
}
template <class M, bool HITS>
void BM_text_lookup(benchmark::State& state) {
  const M m = filled_text<M>();
  const auto& probes = HITS ? str_keys().probe : str_keys().miss;
  for (auto _ : state) {
    usize found = 0;
    for (const std::string& s : probes) found += has_text(m, s);
    benchmark::DoNotOptimize(found);
  }
}
template <class M>
void BM_text_erase(benchmark::State& state) {
  const M full = filled_text<M>();
  for (auto _ : state) {
    state.PauseTiming();
    // The copy duplicates the key texts as well, outside the timed part; releasing them belongs to
    // the erasing that is measured.
    M m = full;
    state.ResumeTiming();
    for (const std::string& s : str_keys().probe) {
      if constexpr (std::is_same_v<M, VrelStr>)
        (void)m.remove(view(s));
      else
        m.erase(s);
    }
    benchmark::DoNotOptimize(&m);
  }
}

// Same scheme as VREL_MAP_BENCH, repeated because the three map types are fixed inside the macro.
#define VREL_TEXT_BENCH(NAME, FN, ...)                                                                          \
  BENCHMARK_TEMPLATE(FN, VrelStr __VA_OPT__(, ) __VA_ARGS__)->Name("BM_" NAME "/vrel")->Unit(benchmark::kMillisecond); \
  BENCHMARK_TEMPLATE(FN, AbslStr __VA_OPT__(, ) __VA_ARGS__)->Name("BM_" NAME "/absl")->Unit(benchmark::kMillisecond); \
  BENCHMARK_TEMPLATE(FN, StdStr __VA_OPT__(, ) __VA_ARGS__)->Name("BM_" NAME "/std")->Unit(benchmark::kMillisecond);

VREL_TEXT_BENCH("text16_insert", BM_text_insert)
VREL_TEXT_BENCH("text16_lookup_hit", BM_text_lookup, true)
VREL_TEXT_BENCH("text16_lookup_miss", BM_text_lookup, false)
VREL_TEXT_BENCH("text16_erase", BM_text_erase)

}  // namespace

BENCHMARK_MAIN();
