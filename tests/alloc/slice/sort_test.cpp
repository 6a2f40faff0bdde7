#include "vrel/alloc/slice/sort.h"

#include "tests/core/slice/sort/patterns.h"
#include "vrel/core/slice/slice.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace sort_test;
using vrel::SliceMut;

TEST(StableSort, AllShapesAndLengths) {
  for (Shape s : ALL_SHAPES)
    for (usize n : LENGTHS) {
      std::vector<u64> v = make(s, n), want = v;
      std::sort(want.begin(), want.end());
      vrel::slice::sort(SliceMut<u64>(v.data(), v.size()));
      ASSERT_EQ(v, want) << name(s) << " n=" << n;
    }
}

// Equal keys keep their input order, through insertion, forward and backward merges and
// reversed descending runs.
TEST(StableSort, KeepsEqualElementsInOrder) {
  for (Shape s : ALL_SHAPES)
    for (usize n : {usize{20}, usize{21}, usize{100}, usize{1000}, usize{100000}}) {
      std::vector<u64> keys = make(s, n);
      std::vector<std::pair<u64, usize>> v;
      for (usize i = 0; i < n; ++i) v.push_back({keys[i] % 16, i});
      std::vector<std::pair<u64, usize>> want = v;
      std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.first < b.first; });
      vrel::slice::sort_by_key(v, [](const std::pair<u64, usize>& p) { return p.first; });
      ASSERT_EQ(v, want) << name(s) << " n=" << n;
    }
  // A descending input with ties: only strictly descending stretches are reversed.
  std::vector<std::pair<int, int>> d;
  for (int i = 0; i < 300; ++i) d.push_back({(300 - i) / 3, i});
  std::vector<std::pair<int, int>> want = d;
  std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.first < b.first; });
  vrel::slice::sort_by(d, [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first <=> b.first; });
  EXPECT_EQ(d, want);
}

// One run: a sorted or strictly descending input costs one comparison per adjacent pair.
TEST(StableSort, SortedAndReversedAreOneRun) {
  for (Shape s : {Shape::Sorted, Shape::Reversed}) {
    std::vector<u64> v = make(s, 1000);
    long compares = 0;
    auto less = [&](u64 a, u64 b) {
      ++compares;
      return a < b;
    };
    vrel::sort_internal::merge_sort(v.data(), v.size(), less);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_EQ(compares, 999) << name(s);
  }
}

// Up to 20 elements are sorted by insertion without touching the heap; from 21 on the scratch
// buffer (half the length) is in use while the sort compares.
TEST(StableSort, ScratchBufferOnlyAboveTwenty) {
#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator keeps no malloc statistics";
#endif
#endif
  struct Big {
    u64 key;
    char pad[1016];
  };
  for (usize n : {usize{20}, usize{21}}) {
    std::vector<Big> v(n);
    for (usize i = 0; i < n; ++i) v[i].key = (i * 7919) % n;
    size_t base = mallinfo2().uordblks, peak = base;
    vrel::slice::sort_by(v, [&](const Big& a, const Big& b) {
      peak = std::max(peak, mallinfo2().uordblks);
      return a.key <=> b.key;
    });
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), [](const Big& a, const Big& b) { return a.key < b.key; }));
    if (n == 20)
      EXPECT_EQ(peak, base);
    else
      EXPECT_GE(peak - base, n / 2 * sizeof(Big));
  }
}

TEST(StableSort, MovableElementsKeepTheirIdentity) {
  for (Shape s : ALL_SHAPES)
    for (usize n : {usize{0}, usize{1}, usize{20}, usize{21}, usize{1000}, usize{5000}}) {
      std::vector<u64> keys = make(s, n);
      std::vector<Tracked> v;
      v.reserve(n);
      for (usize i = 0; i < n; ++i) v.emplace_back(static_cast<int>(keys[i] % 100), static_cast<int>(i));
      long live = Tracked::live;
      Tracked::misuse = false;
      auto less = [](const Tracked& a, const Tracked& b) { return tracked_less(a, b); };
      vrel::sort_internal::merge_sort(v.data(), n, less);
      EXPECT_FALSE(Tracked::misuse);
      EXPECT_EQ(Tracked::live, live);
      EXPECT_TRUE(all_present(v)) << name(s) << " n=" << n;
      for (usize i = 1; i < n; ++i)
        ASSERT_TRUE(v[i - 1].key < v[i].key || (v[i - 1].key == v[i].key && v[i - 1].id < v[i].id))
            << name(s) << " n=" << n << " i=" << i;
    }
  std::vector<std::string> w;
  for (u64 x : make(Shape::Random, 3000)) w.push_back(std::to_string(x));
  std::vector<std::string> want = w;
  std::sort(want.begin(), want.end());
  vrel::slice::sort(w);
  EXPECT_EQ(w, want);
}

// A predicate that is no order at all gives some order, never a lost element or a stray access.
TEST(StableSort, InconsistentPredicateLosesNothing) {
  check_inconsistent_predicate([](Tracked* data, usize n, auto& less) { vrel::sort_internal::merge_sort(data, n, less); });
}

// A predicate that panics midway leaves every element in the slice exactly once: the merge's
// buffer goes back into the gap.
TEST(StableSort, PanickingPredicateLosesNothing) {
  check_panicking_predicate({Shape::Random, Shape::FewValues, Shape::Sawtooth, Shape::Reversed},
                            {0L, 5L, 100L, 1500L, 5000L, 15000L}, 300,
                            [](Tracked* data, usize n, auto& less) { vrel::sort_internal::merge_sort(data, n, less); });
  check_panicking_compare([](std::vector<u64>& v, auto compare) { vrel::slice::sort_by(v, compare); });
}

}  // namespace
