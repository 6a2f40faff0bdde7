// The hash set: its own operations and the set algebra against std::set.
#include "tests/alloc/collections/hash/support.h"
#include "tests/support/sink.h"
#include "vrel/alloc/string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace hash_test;
using collections::HashSet;

// Gathers a walk into an ordered set, so results compare equal whatever order the hash table
// yields. A std::set would silently absorb a repeated element, so the flag returned by insert is
// checked to catch one handed out twice.
template <class Walk>
std::set<u64> collect(Walk w) {
  std::set<u64> out;
  for (const u64& x : w) EXPECT_TRUE(out.insert(x).second) << "handed out twice: " << x;
  return out;
}

TEST(HashSet, ElementsAndTheirLookups) {
  HashSet<String, Sip> s;
  EXPECT_TRUE(s.insert(String::from("a")));
  EXPECT_FALSE(s.insert(String::from("a")));
  EXPECT_TRUE(s.contains("a"));
  EXPECT_EQ(*s.get("a"), Str("a"));
  // take hands the stored element back and removes it, so the remove that follows finds nothing.
  EXPECT_EQ(s.take("a"), Option<String>(Some(String::from("a"))));
  EXPECT_FALSE(s.remove("a"));
  EXPECT_TRUE(s.is_empty());
  HashSet<u64, Sip> n{1, 2, 3, 4, 5, 6};
  n.retain([](const u64& x) { return x % 2 == 0; });
  EXPECT_EQ(collect(n.iter()), (std::set<u64>{2, 4, 6}));
  EXPECT_EQ(vrel_test::show<"{:?}">(HashSet<u64, Sip>{7}), "{7}");
  std::set<u64> drained;
  for (u64 x : n.drain()) drained.insert(x);
  EXPECT_EQ(drained, (std::set<u64>{2, 4, 6}));
  EXPECT_TRUE(n.is_empty());
  // The drained set is filled again; the repeated 9 collapses, leaving two elements.
  n.extend(std::vector<u64>{9, 8, 9});
  std::set<u64> owned;
  for (u64 x : n.into_iter()) owned.insert(x);
  EXPECT_EQ(owned, (std::set<u64>{8, 9}));
  // With its own table a set stores only the elements.
  static_assert(sizeof(collections::hash_map_internal::Bucket<u64, Unit>) == sizeof(u64));
}

TEST(HashSet, AlgebraAgainstStdSet) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 200; ++round) {
    // Adding 1 keeps the modulus nonzero. Universes of 1 to 60 against at most 39 draws give
    // duplicates and overlaps; with universe 1, each set is empty or {0}.
    const u64 universe = 1 + rng() % 60;
    HashSet<u64, Sip> a, b;
    std::set<u64> ra, rb;
    // The count is drawn once, from 0 to 39, so empty operands occur too.
    for (u64 i = rng() % 40; i > 0; --i) {
      const u64 x = rng() % universe;
      a.insert(x);
      ra.insert(x);
    }
    for (u64 i = rng() % 40; i > 0; --i) {
      const u64 x = rng() % universe;
      b.insert(x);
      rb.insert(x);
    }
    std::set<u64> u, in, d, sd;
    std::set_union(ra.begin(), ra.end(), rb.begin(), rb.end(), std::inserter(u, u.end()));
    std::set_intersection(ra.begin(), ra.end(), rb.begin(), rb.end(), std::inserter(in, in.end()));
    std::set_difference(ra.begin(), ra.end(), rb.begin(), rb.end(), std::inserter(d, d.end()));
    std::set_symmetric_difference(ra.begin(), ra.end(), rb.begin(), rb.end(), std::inserter(sd, sd.end()));
    ASSERT_EQ(collect(a.union_(b)), u);
    ASSERT_EQ(collect(a.intersection(b)), in);
    // Swapping the operands must not change an intersection.
    ASSERT_EQ(collect(b.intersection(a)), in);
    ASSERT_EQ(collect(a.difference(b)), d);
    ASSERT_EQ(collect(a.symmetric_difference(b)), sd);
    // std::includes asks whether its first range contains its second, so b comes first here. For a
    // = {1}, b = {1, 2}, subset is true and superset false.
    ASSERT_EQ(a.is_subset(b), std::includes(rb.begin(), rb.end(), ra.begin(), ra.end()));
    ASSERT_EQ(a.is_superset(b), std::includes(ra.begin(), ra.end(), rb.begin(), rb.end()));
    ASSERT_EQ(a.is_disjoint(b), in.empty());
    ASSERT_EQ(a == b, ra == rb);
  }
}

}  // namespace
