// Property lookups for random code points: the compressed tables against a plain binary
// search over the sorted [begin, end) ranges of the same property (the peer "ranges").
// Two inputs: uniform over every scalar ("all"), and uniform over the first plane ("bmp"),
// where the tables are densest.
#include "tests/core/unicode/ucd13_fixture.h"
#include "vrel/core/unicode/printable.h"
#include "vrel/core/unicode/unicode_data.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace ud = vrel::unicode::unicode_data;

namespace {

// Runs a lookup over 4096 code points drawn in advance and adds up the results, through the
// library's tables on one side and a binary search on the other. inputs() supplies the code
// points, run() holds the timed loop, and PAIR registers both sides of a property with the
// arguments 0 and 1, which run() turns into the "all" and "bmp" inputs. Both sides see the same
// sequence, so the figures differ by the lookup alone.
constexpr size_t N = 4096;

const std::vector<char32_t>& inputs(bool bmp) {
  static const auto make = [](uint32_t limit) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<uint32_t> d(0, limit);
    std::vector<char32_t> v;
    while (v.size() < N) {
      uint32_t c = d(rng);
      // Surrogates are drawn again rather than moved to another value, which keeps the remaining
      // code points equally likely.
      if (c < 0xD800 || c > 0xDFFF) v.push_back(c);
    }
    return v;
  };
  static const std::vector<char32_t> all = make(0x10FFFF), plane0 = make(0xFFFF);
  return bmp ? plane0 : all;
}

template <size_t K>
bool in_ranges(const ucd13::Range (&r)[K], char32_t c) {
  // Finds the first range that begins after c, so only the range before it can hold c. This needs
  // sorted, disjoint ranges. With [65, 91) and [97, 123), 66 and 91 both stop at the second range;
  // 66 is below the first one's end and 91 is not. For 10 the search stops at r and there is no
  // range before it.
  const ucd13::Range* it =
      std::upper_bound(r, r + K, static_cast<uint32_t>(c), [](uint32_t v, const ucd13::Range& x) { return v < x.begin; });
  return it != r && c < (it - 1)->end;
}

template <class F>
void run(benchmark::State& state, F f) {
  const auto& in = inputs(state.range(0) != 0);
  for (auto _ : state) {
    unsigned hits = 0;
    for (char32_t c : in) hits += f(c);
    // Using the sum keeps the compiler from dropping the lookups.
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.SetLabel(state.range(0) ? "bmp" : "all");
}

#define PAIR(name, lookup, ranges)                                                             \
  void BM_##name##_vrel(benchmark::State& s) { run(s, [](char32_t c) { return lookup(c); }); } \
  void BM_##name##_ranges(benchmark::State& s) {                                               \
    run(s, [](char32_t c) { return in_ranges(ranges, c); });                                   \
  }                                                                                            \
  BENCHMARK(BM_##name##_vrel)->Name("BM_" #name "/vrel")->Arg(0)->Arg(1);                                                 \
  BENCHMARK(BM_##name##_ranges)->Name("BM_" #name "/range_search")->Arg(0)->Arg(1);

PAIR(alphabetic, ud::alphabetic::lookup, ucd13::ALPHABETIC)
PAIR(grapheme_extend, ud::grapheme_extend::lookup, ucd13::GRAPHEME_EXTEND)
PAIR(white_space, ud::white_space::lookup, ucd13::WHITE_SPACE)
PAIR(lowercase, ud::lowercase::lookup, ucd13::LOWERCASE)
PAIR(uppercase, ud::uppercase::lookup, ucd13::UPPERCASE)

void BM_printable_vrel(benchmark::State& s) { run(s, [](char32_t c) { return vrel::unicode::printable::is_printable(c); }); }
// The ranges list the code points that are not printable, so the result is negated to count the
// same thing as the library side.
void BM_printable_ranges(benchmark::State& s) { run(s, [](char32_t c) { return !in_ranges(ucd13::NON_PRINTABLE, c); }); }
BENCHMARK(BM_printable_vrel)->Name("BM_printable/vrel")->Arg(0)->Arg(1);
BENCHMARK(BM_printable_ranges)->Name("BM_printable/range_search")->Arg(0)->Arg(1);

// Case mapping: the merged table against a binary search of the simple mappings alone (the
// peer does less: no special casings).
void BM_to_upper_vrel(benchmark::State& s) {
  run(s, [](char32_t c) { return ud::conversions::to_upper(c).chars[0] != c; });
}
void BM_to_upper_ranges(benchmark::State& s) {
  run(s, [](char32_t c) {
    const auto& t = ucd13::SIMPLE_UPPER;
    const auto* e = std::end(t);
    const auto* it = std::lower_bound(std::begin(t), e, static_cast<uint32_t>(c),
                                      [](const ucd13::SimpleMapping& m, uint32_t v) { return m.key < v; });
    // The search stops at the first key not below c, which may be a different key: with keys 97
    // and 99, 98 stops at 99. A code point without an entry counts as unchanged.
    return it != e && it->key == c && it->value != c;
  });
}
BENCHMARK(BM_to_upper_vrel)->Name("BM_to_upper/vrel")->Arg(0)->Arg(1);
BENCHMARK(BM_to_upper_ranges)->Name("BM_to_upper/range_search")->Arg(0)->Arg(1);

}  // namespace
BENCHMARK_MAIN();
