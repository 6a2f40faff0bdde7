#include "vrel/core/slice/sort/sort.h"

#include "tests/core/slice/sort/patterns.h"
#include "vrel/core/slice/slice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace sort_test;
using vrel::SliceMut;

struct CountingProbe {
  int heapsorts = 0;
  void heapsort_fallback(usize) { ++heapsorts; }
};

TEST(SortUnstable, AllShapesAndLengths) {
  for (Shape s : ALL_SHAPES)
    for (usize n : LENGTHS) {
      std::vector<u64> v = make(s, n), want = v;
      std::sort(want.begin(), want.end());
      vrel::slice::sort_unstable(SliceMut<u64>(v.data(), v.size()));
      ASSERT_EQ(v, want) << name(s) << " n=" << n;
    }
}

TEST(SortUnstable, ByComparatorAndKey) {
  std::vector<u64> v = make(Shape::Random, 1000), want = v;
  std::sort(want.begin(), want.end(), std::greater<>());
  vrel::slice::sort_unstable_by(v, [](u64 a, u64 b) { return b <=> a; });
  EXPECT_EQ(v, want);

  std::vector<std::string> words;
  for (u64 x : make(Shape::Random, 500)) words.push_back(std::string(x % 13, 'a') + std::to_string(x));
  vrel::slice::sort_unstable_by_key(words, [](const std::string& w) { return w.size(); });
  EXPECT_TRUE(std::is_sorted(words.begin(), words.end(),
                             [](const std::string& a, const std::string& b) { return a.size() < b.size(); }));
}

// Sorted and reversed inputs are recognised by the pivot choice (no swap / all twelve) and
// finished by the partial insertion sort, in about one comparison per element.
TEST(SortUnstable, SortedAndReversedTakeLinearTime) {
  for (Shape s : {Shape::Sorted, Shape::Reversed}) {
    std::vector<u64> v = make(s, 1000);
    long compares = 0;
    CountingProbe probe;
    auto less = [&](u64 a, u64 b) {
      ++compares;
      return a < b;
    };
    vrel::sort_internal::quicksort(v.data(), v.size(), less, probe);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << name(s);
    EXPECT_LT(compares, 1100) << name(s);
  }
}

TEST(SortUnstable, RepeatedValueEndsThroughEqualPartition) {
  for (Shape s : {Shape::AllEqual, Shape::FewValues}) {
    std::vector<u64> v = make(s, 100000);
    long compares = 0;
    CountingProbe probe;
    auto less = [&](u64 a, u64 b) {
      ++compares;
      return a < b;
    };
    vrel::sort_internal::quicksort(v.data(), v.size(), less, probe);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_EQ(probe.heapsorts, 0) << name(s);
    EXPECT_LT(compares, 30 * 100000) << name(s);
  }
}

// A comparator that makes up the values as the sort looks at them, in the manner of McIlroy's
// "killer adversary" (1999). Every element starts as "gas", above every decided value; when two
// gas elements meet, one of them is frozen to the next value, below all gas. It freezes a
// temporary (an element the sort holds outside the slice: the pivot while partitioning) first,
// so each pivot ends up just above the few values decided so far and splits off almost
// nothing; otherwise it freezes the first argument, so that a scan for sortedness stops at once.
// The answers are consistent, so the values it settles on are a real input that drives the same
// sort down the same path.
struct Adversary {
  std::vector<usize> val;
  usize gas, solid = 0;
  const usize* lo;
  const usize* hi;
  Adversary(usize n, const std::vector<usize>& slice) : val(n, n), gas(n), lo(slice.data()), hi(lo + n) {}
  bool outside(const usize& e) const { return &e < lo || &e >= hi; }
  bool less(const usize& x, const usize& y) {
    if (val[x] == gas && val[y] == gas) {
      if (outside(y) && !outside(x))
        val[y] = solid++;
      else
        val[x] = solid++;
    }
    return val[x] < val[y];
  }
};

TEST(SortUnstable, AdversaryReachesHeapsort) {
  const usize n = 100000;
  std::vector<usize> idx(n);
  for (usize i = 0; i < n; ++i) idx[i] = i;
  Adversary adv(n, idx);
  CountingProbe probe;
  auto less = [&](const usize& a, const usize& b) { return adv.less(a, b); };
  vrel::sort_internal::quicksort(idx.data(), n, less, probe);
  EXPECT_GE(probe.heapsorts, 1);
  for (usize i = 1; i < n; ++i) ASSERT_LE(adv.val[idx[i - 1]], adv.val[idx[i]]);

  // The values it settled on are a fixed input with the same effect.
  for (usize& v : adv.val)
    if (v == adv.gas) v = adv.solid++;
  std::vector<usize> fixed = adv.val, want = fixed;
  std::sort(want.begin(), want.end());
  CountingProbe again;
  auto plain = [](usize a, usize b) { return a < b; };
  vrel::sort_internal::quicksort(fixed.data(), n, plain, again);
  EXPECT_GE(again.heapsorts, 1);
  EXPECT_EQ(fixed, want);
}

TEST(SortUnstable, MovableElementsKeepTheirIdentity) {
  for (Shape s : ALL_SHAPES)
    for (usize n : {usize{0}, usize{1}, usize{20}, usize{21}, usize{1000}, usize{5000}}) {
      std::vector<u64> keys = make(s, n);
      std::vector<Tracked> v;
      v.reserve(n);
      for (usize i = 0; i < n; ++i) v.emplace_back(static_cast<int>(keys[i] % 1000), static_cast<int>(i));
      long live = Tracked::live;
      Tracked::misuse = false;
      vrel::slice::sort_unstable_by(v, [](const Tracked& a, const Tracked& b) {
        return tracked_less(a, b) ? -1 : tracked_less(b, a) ? 1 : 0;
      });
      EXPECT_FALSE(Tracked::misuse) << name(s) << " n=" << n;
      EXPECT_EQ(Tracked::live, live);
      EXPECT_TRUE(all_present(v)) << name(s) << " n=" << n;
      EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), tracked_less)) << name(s) << " n=" << n;
    }
}

// A predicate that panics midway leaves every element in the slice exactly once.
TEST(SortUnstable, PanickingPredicateLosesNothing) {
  check_panicking_predicate({Shape::Random, Shape::FewValues, Shape::Reversed}, {0L, 1L, 15L, 200L, 3000L, 20000L}, 500,
                            [](Tracked* data, usize n, auto& less) { vrel::sort_internal::quicksort(data, n, less); });
  check_panicking_compare([](std::vector<u64>& v, auto compare) { vrel::slice::sort_unstable_by(v, compare); });
}

// A predicate that is no order at all gives some order, never a lost element or a stray access.
TEST(SortUnstable, InconsistentPredicateLosesNothing) {
  check_inconsistent_predicate([](Tracked* data, usize n, auto& less) { vrel::sort_internal::quicksort(data, n, less); });
}

TEST(Heapsort, SortsOnItsOwn) {
  for (Shape s : ALL_SHAPES)
    for (usize n : {usize{0}, usize{1}, usize{2}, usize{3}, usize{100}, usize{1001}}) {
      std::vector<u64> v = make(s, n), want = v;
      std::sort(want.begin(), want.end());
      vrel::slice::heapsort(v, [](u64 a, u64 b) { return a < b; });
      EXPECT_EQ(v, want) << name(s) << " n=" << n;
    }
}

TEST(BinarySearch, FoundAndInsertionPoints) {
  const u64 data[] = {1, 3, 3, 3, 7, 9};
  vrel::Slice<u64> s(data);
  struct Case {
    u64 x;
    bool found;
    usize lo, hi;  // acceptable indices (for found), or the insertion point (lo == hi)
  } cases[] = {{0, false, 0, 0}, {1, true, 0, 0}, {2, false, 1, 1}, {3, true, 1, 3},
               {4, false, 4, 4}, {7, true, 4, 4}, {9, true, 5, 5}, {10, false, 6, 6}};
  for (const Case& c : cases) {
    vrel::Result<usize, usize> r = vrel::slice::binary_search(s, c.x);
    ASSERT_EQ(r.is_ok(), c.found) << c.x;
    usize i = r.is_ok() ? r.unwrap() : r.unwrap_err();
    EXPECT_GE(i, c.lo) << c.x;
    EXPECT_LE(i, c.hi) << c.x;
  }
  EXPECT_EQ(vrel::slice::binary_search(vrel::Slice<u64>(), u64{5}).unwrap_err(), 0u);

  struct P {
    int k;
    const char* v;
  };
  std::vector<P> ps = {{1, "a"}, {4, "b"}, {8, "c"}};
  EXPECT_EQ(vrel::slice::binary_search_by_key(ps, 8, [](const P& p) { return p.k; }).unwrap(), 2u);
  EXPECT_EQ(vrel::slice::binary_search_by_key(ps, 5, [](const P& p) { return p.k; }).unwrap_err(), 2u);
}

TEST(Reverse, Lengths) {
  for (usize n : {0, 1, 2, 3, 8, 9}) {
    std::vector<u64> v = make(Shape::Sorted, n), want(v.rbegin(), v.rend());
    vrel::slice::reverse(SliceMut<u64>(v.data(), v.size()));
    EXPECT_EQ(v, want) << n;
  }
  std::vector<std::string> w = {"a", "bb", "ccc"};
  vrel::slice::reverse(w);
  EXPECT_EQ(w, (std::vector<std::string>{"ccc", "bb", "a"}));
}

}  // namespace
