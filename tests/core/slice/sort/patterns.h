// Inputs for the sort tests: the shapes that exercise the different paths of both sorts, and an
// element type that checks it is never lost, duplicated or used after being moved from.
#pragma once

#include "tests/support/panic.h"
#include "vrel/core/types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace sort_test {

using vrel_test::panics_with;
using vrel_test::raise_panic;

using vrel::u64;
using vrel::usize;

enum class Shape { Random, Sorted, Reversed, Sawtooth, AllEqual, FewValues, OrganPipe };

inline const char* name(Shape s) {
  switch (s) {
    case Shape::Random: return "random";
    case Shape::Sorted: return "sorted";
    case Shape::Reversed: return "reversed";
    case Shape::Sawtooth: return "sawtooth";
    case Shape::AllEqual: return "all-equal";
    case Shape::FewValues: return "few-values";
    case Shape::OrganPipe: return "organ-pipe";
  }
  return "?";
}

inline constexpr Shape ALL_SHAPES[] = {Shape::Random,   Shape::Sorted,    Shape::Reversed, Shape::Sawtooth,
                                       Shape::AllEqual, Shape::FewValues, Shape::OrganPipe};

inline std::vector<u64> make(Shape s, usize n, u64 seed = 1) {
  std::mt19937_64 rng(seed * 7919 + n);
  std::vector<u64> v(n);
  for (usize i = 0; i < n; ++i) {
    switch (s) {
      case Shape::Random: v[i] = rng(); break;
      case Shape::Sorted: v[i] = i; break;
      case Shape::Reversed: v[i] = n - i; break;
      case Shape::Sawtooth: v[i] = i % 97; break;
      case Shape::AllEqual: v[i] = 5; break;
      case Shape::FewValues: v[i] = rng() % 10; break;
      case Shape::OrganPipe: v[i] = i < n / 2 ? i : n - i; break;
    }
  }
  return v;
}

inline constexpr usize LENGTHS[] = {0, 1, 2, 7, 20, 21, 49, 50, 129, 300, 1000, 1000000};

// An element that knows whether it holds a value. Moving leaves the source empty (and not
// trivially relocatable, so the sorts take their move-construct-and-destroy path); comparing
// or destroying an element twice, or comparing an empty one, is reported.
struct Tracked {
  static inline long live = 0;
  static inline bool misuse = false;
  int key = -1;
  int id = -1;  // -1: moved from

  Tracked(int k, int i) : key(k), id(i) { ++live; }
  Tracked(Tracked&& o) noexcept : key(o.key), id(o.id) {
    if (o.id < 0) misuse = true;
    o.id = -1;
    ++live;
  }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(Tracked&& o) noexcept {
    if (o.id < 0) misuse = true;
    key = o.key;
    id = o.id;
    o.id = -1;
    return *this;
  }
  ~Tracked() { --live; }
};

inline bool tracked_less(const Tracked& a, const Tracked& b) {
  if (a.id < 0 || b.id < 0) Tracked::misuse = true;
  return a.key < b.key;
}

// Every id 0 .. n-1 exactly once.
inline ::testing::AssertionResult all_present(const std::vector<Tracked>& v) {
  std::vector<int> ids;
  for (const Tracked& t : v) ids.push_back(t.id);
  std::sort(ids.begin(), ids.end());
  for (usize i = 0; i < ids.size(); ++i)
    if (ids[i] != static_cast<int>(i)) return ::testing::AssertionFailure() << "id " << i << " lost or duplicated";
  return ::testing::AssertionSuccess();
}

// A predicate that panics at its call number `at` (for each of `ats`) in the middle of
// `sort(data, n, less)` over 2000 tracked elements of each shape (keys taken modulo `distinct`):
// every element is still there exactly once and nothing was used after being moved from.
template <class SortFn>
void check_panicking_predicate(std::initializer_list<Shape> shapes, std::initializer_list<long> ats, u64 distinct,
                               SortFn sort) {
  for (Shape s : shapes)
    for (long at : ats) {
      const usize n = 2000;
      std::vector<u64> keys = make(s, n);
      std::vector<Tracked> v;
      v.reserve(n);
      for (usize i = 0; i < n; ++i) v.emplace_back(static_cast<int>(keys[i] % distinct), static_cast<int>(i));
      long live = Tracked::live;
      Tracked::misuse = false;
      long calls = 0;
      auto less = [&](const Tracked& a, const Tracked& b) {
        if (calls++ == at) raise_panic(static_cast<int>(at));
        return tracked_less(a, b);
      };
      bool panicked = panics_with(static_cast<int>(at), [&] { sort(v.data(), n, less); });
      EXPECT_EQ(panicked, calls > at) << name(s) << " at=" << at;
      EXPECT_FALSE(Tracked::misuse);
      EXPECT_EQ(Tracked::live, live);
      EXPECT_TRUE(all_present(v)) << name(s) << " at=" << at;
    }
}

// The same for plain integers, which move as bytes, through a public entry
// `sort_by(vector, compare)`: after the panic the slice still holds the same values.
template <class SortByFn>
void check_panicking_compare(SortByFn sort_by) {
  std::vector<u64> v = make(Shape::Random, 5000), want = v;
  std::sort(want.begin(), want.end());
  long calls = 0;
  EXPECT_TRUE(panics_with(9, [&] {
    sort_by(v, [&](u64 a, u64 b) {
      if (++calls == 30000) raise_panic(9);
      return a <=> b;
    });
  }));
  std::sort(v.begin(), v.end());
  EXPECT_EQ(v, want);
}

// A predicate that is no order at all (a coin toss) given to `sort(data, n, less)`: some order
// comes out, with no element lost and none used after being moved from.
template <class SortFn>
void check_inconsistent_predicate(SortFn sort) {
  for (usize n : {usize{21}, usize{300}, usize{5000}}) {
    std::vector<Tracked> v;
    for (usize i = 0; i < n; ++i) v.emplace_back(static_cast<int>(i), static_cast<int>(i));
    std::mt19937 coin(static_cast<unsigned>(n));
    auto less = [&](const Tracked& a, const Tracked& b) {
      if (a.id < 0 || b.id < 0) Tracked::misuse = true;
      return (coin() & 1) != 0;
    };
    Tracked::misuse = false;
    sort(v.data(), n, less);
    EXPECT_FALSE(Tracked::misuse);
    EXPECT_TRUE(all_present(v)) << n;
  }
}

}  // namespace sort_test
