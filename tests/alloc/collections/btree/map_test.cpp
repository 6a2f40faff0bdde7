/*
 * Tests the B-tree map and set on two levels: the exact node layout after splits, merges and
 * steals, and the results a caller sees, compared with `std::map` or known values. `shape` turns a
 * tree into text that can be compared with a literal, and `expect_sound` runs the tree's own
 * invariant check. Ownership is measured with key and value types that count live objects or panic
 * on demand, so those tests note the live count first and compare it once the map is gone. The
 * static fields of these types are shared between tests, which set them just before the step under
 * test.
 */
#include "vrel/alloc/collections/btree/map.h"

#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/alloc/collections/btree/internal/check.h"
#include "vrel/alloc/collections/btree/set.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vrel;
using collections::BTreeMap;
using collections::BTreeSet;
using collections::Bound;
using collections::btree_internal::Inspect;
using collections::btree_internal::LeafNode;
using collections::btree_internal::InternalNode;

// The tree as text: a node's keys in order with each child in parentheses at its edge, e.g.
// "(10 20 30 40 50 60) 70 (80 90 100 110 120)".
template <class K, class V, class C>
std::string node_shape(LeafNode<K, V>* n, usize height) {
  std::string s;
  // A node with `len` keys has `len + 1` edges, so the loop runs one past the last key, and the
  // last round prints only a child. The cast to an internal node is valid only above height 0,
  // because leaves have no edges.
  for (usize i = 0; i <= n->len; ++i) {
    if (height > 0) {
      if (!s.empty()) s += ' ';
      s += "(" + node_shape<K, V, C>(static_cast<InternalNode<K, V>*>(n)->edges[i], height - 1) + ")";
    }
    if (i < n->len) {
      if (!s.empty()) s += ' ';
      s += std::to_string(n->keys[i]);
    }
  }
  return s;
}
// A map that has never held an entry has a null root and gives "<no root>", while an emptied one
// keeps a leaf and gives an empty string. The two states can therefore be told apart.
template <class K, class V, class C>
std::string shape(const BTreeMap<K, V, C>& m) {
  if (Inspect::root(m) == nullptr) return "<no root>";
  return node_shape<K, V, C>(Inspect::root(m), Inspect::height(m));
}

// The check returns null for a sound tree and otherwise a message, which is printed. A failing
// ASSERT leaves only this helper, so the calling test carries on.
template <class K, class V, class C>
void expect_sound(const BTreeMap<K, V, C>& m) {
  const char* e = collections::btree_internal::check_invariants(m);
  ASSERT_EQ(e, nullptr) << e;
}

template <class T>
Option<T> some(T v) {
  return Option<T>(std::move(v));
}
// Both ends are included, and each value is the negated key, so a removal can be checked by its
// value alone. For example, tens(10, 120) inserts 12 keys and ends up as (10 .. 60) 70 (80 ..
// 120).
BTreeMap<int, int> tens(int from, int to) {
  BTreeMap<int, int> m;
  for (int k = from; k <= to; k += 10) m.insert(k, -k);
  return m;
}

// A leaf holds at most 11 entries. Key 12 belongs after the last one, so the seventh entry moves
// up, six stay on the left, and the four on the right become five with the new key.
TEST(BTreeMapShape, TwelfthAscendingKeySplitsTheRoot) {
  BTreeMap<int, int> m;
  for (int k = 1; k <= 11; ++k) m.insert(k, k);
  EXPECT_EQ(Inspect::height(m), 0u);
  EXPECT_EQ(shape(m), "1 2 3 4 5 6 7 8 9 10 11");
  m.insert(12, 12);
  EXPECT_EQ(Inspect::height(m), 1u);
  EXPECT_EQ(shape(m), "(1 2 3 4 5 6) 7 (8 9 10 11 12)");
  expect_sound(m);
}

// Splitting a full leaf 0 10 .. 100 for a new key at each edge: which entry moves up and where
// the new key lands.
TEST(BTreeMapShape, SplitPointForEveryEdge) {
  struct Case {
    int key;
    const char* shape;
  } cases[] = {
      {-5, "(-5 0 10 20 30) 40 (50 60 70 80 90 100)"},   // edge 0
      {35, "(0 10 20 30 35) 40 (50 60 70 80 90 100)"},   // edge 4
      {45, "(0 10 20 30 40 45) 50 (60 70 80 90 100)"},   // edge 5: new key ends the left half
      {55, "(0 10 20 30 40) 50 (55 60 70 80 90 100)"},   // edge 6: new key starts the right half
      {65, "(0 10 20 30 40 50) 60 (65 70 80 90 100)"},   // edge 7
      {105, "(0 10 20 30 40 50) 60 (70 80 90 100 105)"},  // edge 11
  };
  // The entry that moves up depends on the insertion edge, so that the half receiving the new key
  // is not the larger one before the insert. At edge 4, 40 moves up and the left half grows from 4
  // to 5; at edge 7, 60 moves up and the right half does the same. No half ends with fewer than 5
  // entries.
  for (const Case& c : cases) {
    BTreeMap<int, int> m = tens(0, 100);
    m.insert(c.key, 0);
    EXPECT_EQ(shape(m), c.shape) << c.key;
    expect_sound(m);
  }
}

TEST(BTreeMapShape, InternalSplitMovesChildren) {
  BTreeMap<int, int> m;
  for (int k = 0; k < 2000; ++k) {
    m.insert(k, k);
    expect_sound(m);
  }
  // Ascending inserts leave leaves of 6 entries with one more between neighbours, so 2000 keys
  // make about 285 leaves. With 7 children per internal node that is about 40 parents, then about
  // 6, then a root at height 3.
  EXPECT_GE(Inspect::height(m), 3u);
  // Each descending key lands directly after 1999, below the larger keys already inserted, so
  // these splits happen inside the tree and not at its right edge as in the loop above.
  for (int k = 4000; k > 2000; --k) {
    m.insert(k, k);
    if (k % 97 == 0) expect_sound(m);
  }
  expect_sound(m);
  EXPECT_EQ(m.len(), 4000u);
}

TEST(BTreeMapShape, Removal) {
  // `make` builds the tree, `before` pins its layout, and `after` is the layout once `remove` is
  // gone. A leaf that falls to 4 entries is repaired: it merges when both siblings and the
  // parent's entry fit into 11, as in 5 + 1 + 4 = 10 or 4 + 1 + 6 = 11, and steals one entry when
  // they do not, as in 7 + 1 + 4 = 12.
  struct Case {
    const char* what;
    BTreeMap<int, int> (*make)();
    int remove;
    const char* before;
    const char* after;
  } cases[] = {
      {"leaf keeps 5", [] { return tens(10, 130); }, 130, "(10 20 30 40 50 60) 70 (80 90 100 110 120 130)",
       "(10 20 30 40 50 60) 70 (80 90 100 110 120)"},
      {"merge with a left sibling of 5, root level goes",
       [] {
         auto m = tens(10, 120);
         m.remove(10);
         return m;
       },
       120, "(20 30 40 50 60) 70 (80 90 100 110 120)", "20 30 40 50 60 70 80 90 100 110"},
      {"steal one from a left sibling of 7", [] {
         auto m = tens(10, 120);
         m.insert(61, 0);
         return m;
       },
       120, "(10 20 30 40 50 60 61) 70 (80 90 100 110 120)", "(10 20 30 40 50 60) 61 (70 80 90 100 110)"},
      {"first child steals from the right", [] {
         auto m = tens(10, 120);
         m.insert(121, 0);
         m.insert(122, 0);
         m.remove(10);
         return m;
       },
       20, "(20 30 40 50 60) 70 (80 90 100 110 120 121 122)", "(30 40 50 60 70) 80 (90 100 110 120 121 122)"},
      {"merge with a right sibling; the parent keeps an entry", [] {
         auto m = tens(10, 190);
         m.remove(10);
         return m;
       },
       20, "(20 30 40 50 60) 70 (80 90 100 110 120 130) 140 (150 160 170 180 190)",
       "(30 40 50 60 70 80 90 100 110 120 130) 140 (150 160 170 180 190)"},
      {"internal entry replaced by its predecessor", [] { return tens(10, 120); }, 70,
       "(10 20 30 40 50 60) 70 (80 90 100 110 120)", "(10 20 30 40 50) 60 (80 90 100 110 120)"},
  };
  for (const Case& c : cases) {
    BTreeMap<int, int> m = c.make();
    // A tree that was not built as expected would make the result of the removal meaningless, so
    // the case is reported and skipped.
    if (std::string(c.before) != shape(m)) {
      ADD_FAILURE() << c.what << ": built " << shape(m);
      continue;
    }
    // The removed keys all come from `tens`, so the value returned must be the negated key; the
    // extra entries with value 0 only shape the tree.
    EXPECT_EQ(m.remove(c.remove), some(-c.remove)) << c.what;
    EXPECT_EQ(shape(m), c.after) << c.what;
    expect_sound(m);
  }
}

TEST(BTreeMapShape, EmptiedTreeKeepsAndReusesItsLeafRoot) {
  BTreeMap<int, int> m = tens(10, 300);
  ASSERT_GE(Inspect::height(m), 1u);
  for (int k = 10; k <= 300; k += 10) {
    ASSERT_EQ(m.remove(k), some(-k));
    expect_sound(m);
  }
  EXPECT_EQ(Inspect::height(m), 0u);
  // Removing the last entry leaves the root as a leaf of length 0. The pointer is kept to show
  // below that the next insert fills this same node and does not allocate a new root.
  LeafNode<int, int>* root = Inspect::root(m);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->len, 0);
  EXPECT_TRUE(m.is_empty());
  EXPECT_TRUE(m.iter().next().is_none());
  EXPECT_EQ(m.remove(10), None);
  m.insert(5, 6);
  EXPECT_EQ(Inspect::root(m), root);
  EXPECT_EQ(shape(m), "5");
}

// A value whose life is counted: every object made is released exactly once.
struct Counted {
  static inline long live = 0;
  static inline long made = 0;
  static inline std::vector<int>* released = nullptr;  // keys released, in order, when set
  int v;
  bool alive = true;
  explicit Counted(int x) : v(x) {
    ++live;
    ++made;
  }
  // `alive` is not copied: the new object starts with its own default of true, whatever the state
  // of the source.
  Counted(const Counted& o) : v(o.v) {
    ++live;
    ++made;
  }
  // A moved-from object still exists and its destructor will still run, so a move counts as one
  // more live object and leaves the source's count alone.
  Counted(Counted&& o) noexcept : v(o.v) {
    ++live;
    ++made;
  }
  ~Counted() {
    EXPECT_TRUE(alive) << "released twice: " << v;
    alive = false;
    if (released != nullptr) released->push_back(v);
    --live;
  }
  auto operator<=>(const Counted& o) const { return v <=> o.v; }
  bool operator==(const Counted& o) const { return v == o.v; }
};
// Lets a map with `Counted` keys be searched by a plain int. The constructor is explicit, so no
// temporary key is made and a lookup does not disturb the counts.
auto operator<=>(int a, const Counted& b) { return a <=> b.v; }

// A key that compares by `k` only and remembers which object it is by `tag`.
struct Tagged {
  int k;
  int tag;
  auto operator<=>(const Tagged& o) const { return k <=> o.k; }
  bool operator==(const Tagged& o) const { return k == o.k; }
};
auto operator<=>(int a, const Tagged& b) { return a <=> b.k; }

TEST(BTreeMap, InsertExistingKeyKeepsTheFirstKey) {
  BTreeMap<Tagged, std::string> m;
  EXPECT_EQ(m.insert(Tagged{1, 100}, "a"), None);
  // Both keys compare equal on `k`, so the value is replaced and the old one returned, but the
  // stored key remains the one with tag 100.
  EXPECT_EQ(m.insert(Tagged{1, 200}, "b"), some(std::string("a")));
  EXPECT_EQ(m.len(), 1u);
  auto kv = m.get_key_value(1);
  ASSERT_TRUE(kv.is_some());
  EXPECT_EQ(kv->key().tag, 100);
  EXPECT_EQ(kv->value(), "b");

  long live = Counted::live;
  {
    BTreeMap<Counted, Counted> c;
    c.insert(Counted(1), Counted(10));
    c.insert(Counted(1), Counted(11));  // the new key and the old value are released
    EXPECT_EQ(Counted::live, live + 2);
  }
  EXPECT_EQ(Counted::live, live);
}

TEST(BTreeMap, LookupsAndEnds) {
  BTreeMap<int, int> m;
  EXPECT_EQ(m.get(1), None);
  EXPECT_EQ(m.first_key_value(), None);
  EXPECT_EQ(m.pop_last(), None);
  EXPECT_FALSE(m.contains_key(1));
  for (int k = 0; k < 100; k += 2) m.insert(k, k * 10);
  EXPECT_EQ(*m.get(40), 400);
  EXPECT_EQ(m.get(41), None);
  EXPECT_TRUE(m.contains_key(98));
  *m.get_mut(40) = 7;
  EXPECT_EQ(*m.get(40), 7);
  EXPECT_EQ(m.first_key_value()->key(), 0);
  EXPECT_EQ(m.last_key_value()->key(), 98);
  auto first = m.pop_first();
  EXPECT_EQ(first->key, 0);
  EXPECT_EQ(m.pop_last()->value, 980);
  // The loop inserted the 50 even keys from 0 to 98, and the two pops took 0 and 98.
  EXPECT_EQ(m.len(), 48u);
  expect_sound(m);
}

TEST(BTreeMap, Entries) {
  BTreeMap<std::string, int> m;
  // `and_modify` acts only on an occupied entry and `or_insert` only on a vacant one, so the first
  // sight of a word stores 1 and each later one adds 1. For "b" that gives 1, 2, 3.
  for (const char* w : {"b", "a", "b", "c", "b", "a"}) m.entry(w).and_modify([](int& n) { ++n; }).or_insert(1);
  EXPECT_EQ(*m.get(std::string("b")), 3);
  EXPECT_EQ(*m.get(std::string("a")), 2);
  EXPECT_EQ(m.len(), 3u);

  auto e = m.entry("zz");
  ASSERT_FALSE(e.is_occupied());
  EXPECT_EQ(e.key(), "zz");
  // Inserting through the vacant entry uses the entry up and returns a reference to the value
  // inside the tree, so the write through `v` is seen by the later `get`.
  int& v = std::move(*e.as_vacant()).insert(5);
  v = 6;
  EXPECT_EQ(*m.get(std::string("zz")), 6);

  auto o = m.entry("a");
  ASSERT_TRUE(o.is_occupied());
  EXPECT_EQ(o.as_occupied()->insert(9), 2);
  EXPECT_EQ(std::move(*o.as_occupied()).remove(), 9);
  EXPECT_FALSE(m.contains_key(std::string("a")));

  // A vacant entry of a map with no root, and or_default / or_insert_with on many keys.
  BTreeMap<int, int> n;
  n.entry(3).or_default() += 4;
  // 7 and 500 share no factor, so k * 7 % 500 visits each key from 0 to 499 once, in scattered
  // order. Key 3 is already there and keeps its 4, which is why the length is exactly 500.
  for (int k = 0; k < 500; ++k) n.entry(k * 7 % 500).or_insert_with([&] { return k; });
  EXPECT_EQ(n.len(), 500u);
  EXPECT_EQ(*n.get(3), 4);
  expect_sound(n);
}

TEST(BTreeMap, IterationBothWays) {
  BTreeMap<int, int> m;
  std::vector<int> keys;
  for (int k = 0; k < 1000; ++k) keys.push_back(k * 3);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  for (int k : keys) m.insert(k, k + 1);
  std::vector<int> fwd, back, mixed_front, mixed_back;
  for (auto [k, v] : m) {
    EXPECT_EQ(v, k + 1);
    fwd.push_back(k);
  }
  auto it = m.iter();
  EXPECT_EQ(it.len(), 1000u);
  for (auto e = it.next_back(); e.is_some(); e = it.next_back()) back.push_back(e->key());
  ASSERT_EQ(fwd.size(), 1000u);
  EXPECT_TRUE(std::is_sorted(fwd.begin(), fwd.end()));
  EXPECT_EQ(std::vector<int>(back.rbegin(), back.rend()), fwd);

  // Alternating ends meet in the middle without overlap.
  auto both = m.iter();
  // One step in three takes from the back, so of 1000 entries 334 come from the back and 666 from
  // the front. Had the two ends overlapped or left a gap, the joined list would differ from `fwd`.
  for (int i = 0;; ++i) {
    auto e = i % 3 == 0 ? both.next_back() : both.next();
    if (e.is_none()) break;
    (i % 3 == 0 ? mixed_back : mixed_front).push_back(e->key());
  }
  // The back half was collected in descending order, so it is appended in reverse.
  mixed_front.insert(mixed_front.end(), mixed_back.rbegin(), mixed_back.rend());
  EXPECT_EQ(mixed_front, fwd);

  for (auto e : m.iter_mut()) e.value() = 0;
  for (const int& v : m.values()) EXPECT_EQ(v, 0);
  for (int& v : m.values_mut()) v = 2;
  long sum = 0;
  for (const int& v : m.values()) sum += v;
  EXPECT_EQ(sum, 2000);
  std::vector<int> ks;
  for (const int& k : m.keys()) ks.push_back(k);
  EXPECT_EQ(ks, fwd);
}

TEST(BTreeMap, RangesAgreeWithReference) {
  BTreeMap<int, int> m;
  std::map<int, int> ref;
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; ++i) {
    int k = static_cast<int>(rng() % 5000);
    m.insert(k, i);
    ref[k] = i;
  }
  using K = Bound<int>::Kind;
  for (int trial = 0; trial < 400; ++trial) {
    // The bounds run from -100 to 5099 while the keys lie in 0 to 4999, so ranges that begin
    // before the first key or end after the last one occur as well.
    int a = static_cast<int>(rng() % 5200) - 100, b = static_cast<int>(rng() % 5200) - 100;
    if (a > b) std::swap(a, b);
    K ka = static_cast<K>(rng() % 3), kb = static_cast<K>(rng() % 3);
    // Two equal excluded bounds make `range` panic, which is tested separately below; here the
    // pair becomes (a, a], a legal range that is empty.
    if (a == b && ka == K::Excluded && kb == K::Excluded) kb = K::Included;
    auto lo = ka == K::Included ? Bound<int>::included(a) : ka == K::Excluded ? Bound<int>::excluded(a) : Bound<int>::unbounded();
    auto hi = kb == K::Included ? Bound<int>::included(b) : kb == K::Excluded ? Bound<int>::excluded(b) : Bound<int>::unbounded();
    // An included start is the first key not less than `a`, and an excluded start the first key
    // greater than it. For the end the two searches swap roles, because `last` is one past the
    // final key wanted.
    auto first = ka == K::Included ? ref.lower_bound(a) : ka == K::Excluded ? ref.upper_bound(a) : ref.begin();
    auto last = kb == K::Included ? ref.upper_bound(b) : kb == K::Excluded ? ref.lower_bound(b) : ref.end();
    std::vector<int> want;
    // With equal bounds a key can be in the range only when both ends are included.
    if (ka == K::Unbounded || kb == K::Unbounded || a < b || (ka == K::Included && kb == K::Included))
      for (auto i = first; i != last; ++i) want.push_back(i->first);
    std::vector<int> got, got_back;
    for (auto [k, v] : m.range(lo, hi)) got.push_back(k);
    auto r = m.range(lo, hi);
    for (auto e = r.next_back(); e.is_some(); e = r.next_back()) got_back.insert(got_back.begin(), e->key());
    ASSERT_EQ(got, want) << a << " " << b << " " << int(ka) << int(kb);
    ASSERT_EQ(got_back, want);
  }
  // The stored values are step numbers from 0 up, so -1 can only come from this loop, and the next
  // line can test both that keys 100 to 199 were reached and that no others were.
  for (auto e : m.range_mut(Bound<int>::included(100), Bound<int>::excluded(200))) e.value() = -1;
  for (auto [k, v] : m) EXPECT_EQ(v == -1, k >= 100 && k < 200) << k;

  BTreeMap<int, int> empty;
  EXPECT_TRUE(empty.range(Bound<int>::included(1), Bound<int>::included(2)).next().is_none());
  VREL_EXPECT_PANIC(m.range(Bound<int>::included(5), Bound<int>::included(4)),
                    "BTreeMap::range: the start is greater than the end");
  VREL_EXPECT_PANIC(m.range(Bound<int>::excluded(5), Bound<int>::excluded(5)),
                    "BTreeMap::range: the start and the end are the same excluded key");
}

// 10^5 mixed operations against the reference map, with the contents, the order, the length
// and the node invariants checked after every step.
// (The comparator given explicitly takes the general search path; integers with the default
// order take the counting one.)
struct ExplicitOrder {
  auto operator()(int a, int b) const { return a <=> b; }
};

template <class Map>
void random_operations() {
  // The small universe of 600 keys makes hits, replacements and an emptied tree frequent, with a
  // full check after each step. The universe of 100000 keys grows a larger tree, where a full walk
  // is made only every 2000 steps and after the last one.
  struct Phase {
    int universe;
    int steps;
    int full_check_every;
  } phases[] = {{600, 100000, 1}, {100000, 100000, 2000}};
  for (const Phase& ph : phases) {
    Map m;
    std::map<int, long> ref;
    std::mt19937_64 rng(ph.universe);
    for (int step = 0; step < ph.steps; ++step) {
      int k = static_cast<int>(rng() % ph.universe);
      long v = static_cast<long>(rng() % 1000000);
      // Grow more than shrink in the first half, then the reverse, so the tree also empties.
      bool growing = step < ph.steps / 2;
      unsigned op = static_cast<unsigned>(rng() % 100);
      // While growing, 55 of 100 draws insert and 35 remove; while shrinking, 35 insert and 55
      // remove. In both halves draws 90 to 94 use an entry and 95 to 99 pop from an end.
      if (op < (growing ? 55u : 35u)) {
        auto old = m.insert(k, v);
        auto it = ref.find(k);
        ASSERT_EQ(old.is_some(), it != ref.end());
        if (old.is_some()) {
          ASSERT_EQ(*old, it->second);
        }
        ref[k] = v;
      } else if (op < 90) {
        auto got = m.remove(k);
        auto it = ref.find(k);
        ASSERT_EQ(got.is_some(), it != ref.end());
        if (got.is_some()) {
          ASSERT_EQ(*got, it->second);
          ref.erase(it);
        }
      } else if (op < 95) {
        // The entry path toggles the key: it is removed when present and inserted when absent,
        // with the reference changed in the same way.
        auto e = m.entry(k);
        if (e.is_occupied()) {
          ASSERT_EQ(std::move(*e.as_occupied()).remove(), ref.at(k));
          ref.erase(k);
        } else {
          std::move(*e.as_vacant()).insert(v);
          ref[k] = v;
        }
      } else {
        // Odd draws pop the smallest key and even ones the largest. The same test picks the end of
        // the reference map, so both sides must be changed together.
        auto got = op % 2 ? m.pop_first() : m.pop_last();
        ASSERT_EQ(got.is_some(), !ref.empty());
        if (got.is_some()) {
          auto it = op % 2 ? ref.begin() : std::prev(ref.end());
          ASSERT_EQ(got->key, it->first);
          ASSERT_EQ(got->value, it->second);
          ref.erase(it);
        }
      }
      ASSERT_EQ(m.len(), ref.size());
      ASSERT_EQ(m.get(k).is_some(), ref.count(k) == 1);
      if (step % ph.full_check_every == 0 || step == ph.steps - 1) {
        const char* e = collections::btree_internal::check_invariants(m);
        ASSERT_EQ(e, nullptr) << e << " at step " << step;
        auto r = ref.begin();
        usize n = 0;
        for (auto [key, val] : m) {
          // Checked before `r` is read, since a tree that yields too many entries would otherwise
          // run past the end of the reference.
          ASSERT_NE(r, ref.end());
          ASSERT_EQ(key, r->first);
          ASSERT_EQ(val, r->second);
          ++r;
          ++n;
        }
        ASSERT_EQ(n, ref.size());
      }
    }
  }
}

TEST(BTreeMap, RandomOperationsAgainstReference) { random_operations<BTreeMap<int, long>>(); }
TEST(BTreeMap, RandomOperationsWithComparator) { random_operations<BTreeMap<int, long, ExplicitOrder>>(); }

TEST(BTreeMapLifetimes, EveryKeyAndValueReleasedOnce) {
  long live = Counted::live;
  std::vector<int> released;
  {
    BTreeMap<Counted, Counted> m;
    // 7919 is coprime with 2000, so the keys are 0 to 1999 once each, in mixed order.
    for (int i = 0; i < 2000; ++i) m.insert(Counted(i * 7919 % 2000), Counted(i));
    for (int i = 0; i < 2000; i += 3) EXPECT_TRUE(m.remove(i).is_some());
    // The removals took 667 keys. This loop puts back the 167 of them below 500, and for keys
    // still present the offered value is released. The map then holds 1500 entries, which is 3000
    // live objects.
    for (int i = 0; i < 500; ++i) m.entry(Counted(i)).or_insert(Counted(-1));
    EXPECT_EQ(Counted::live, live + 2 * static_cast<long>(m.len()));
    expect_sound(m);
    // Set as the last step of the scope, so that only the map's own release is recorded and not
    // the temporaries of the calls above.
    Counted::released = &released;
  }
  Counted::released = nullptr;
  EXPECT_EQ(Counted::live, live);
  // Releasing the map releases key, value, key, value ... in ascending key order.
  std::vector<int> keys;
  // Keys stand at the even positions because each key is released just before its value. Order is
  // checked first, then a set shows that no key was released twice.
  for (usize i = 0; i < released.size(); i += 2) keys.push_back(released[i]);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(std::set<int>(keys.begin(), keys.end()).size(), keys.size());
}

TEST(BTreeMapLifetimes, ConsumingIteratorStoppedEarly) {
  long live = Counted::live;
  // The stops cover an untouched iterator, one entry, a partly used one, a single entry left over
  // and full use. Whatever was not taken must be released when the iterator goes out of scope.
  for (int stop : {0, 1, 10, 500, 999, 1000}) {
    BTreeMap<Counted, Counted> m;
    for (int i = 0; i < 1000; ++i) m.insert(Counted(i), Counted(-i));
    {
      auto it = m.into_iter();
      // Consuming the map empties it at once, before the iterator has given out a single entry.
      EXPECT_TRUE(m.is_empty());
      int want_front = 0, want_back = 999;
      for (int i = 0; i < stop; ++i) {
        auto e = i % 2 ? it.next_back() : it.next();
        ASSERT_TRUE(e.is_some());
        // Even steps take 0, 1, 2 and so on from the front, and odd steps 999, 998 and so on from
        // the back.
        EXPECT_EQ(e->key.v, i % 2 ? want_back-- : want_front++);
        EXPECT_EQ(e->value.v, -e->key.v);
      }
      EXPECT_EQ(it.len(), static_cast<usize>(1000 - stop));
    }
    EXPECT_EQ(Counted::live, live) << stop;
    m.insert(Counted(1), Counted(2));  // the emptied map is usable
  }
  EXPECT_EQ(Counted::live, live);

  // Drained to the end, the iterator says so and stays ended.
  BTreeMap<int, int> m = tens(0, 1000);
  auto it = m.into_iter();
  int n = 0;
  for (auto [k, v] : it) {
    EXPECT_EQ(k, n * 10);
    ++n;
  }
  EXPECT_EQ(n, 101);
  EXPECT_TRUE(it.next().is_none());
  EXPECT_TRUE(it.next_back().is_none());
}

// A key whose copy panics after a set number of copies.
struct Fragile {
  // Set to n, it makes the nth copy panic. Moves do not touch it, so building a map from
  // temporaries uses none of the budget.
  static inline int copies_left = 0;
  int v;
  explicit Fragile(int x) : v(x) {}
  Fragile(const Fragile& o) : v(o.v) {
    if (--copies_left == 0) vrel_test::raise_panic(v);
  }
  Fragile(Fragile&&) noexcept = default;
  auto operator<=>(const Fragile&) const = default;
};

// A key whose release panics for one chosen value.
struct PanicOnRelease {
  static inline int chosen = -1;
  int v;
  explicit PanicOnRelease(int x) : v(x) {}
  // The source takes the value -2, which matches neither a chosen key nor the idle -1, so only the
  // object that still holds the key can panic on release.
  PanicOnRelease(PanicOnRelease&& o) noexcept : v(o.v) { o.v = -2; }
  // Destructors are noexcept by default, and a panic unwinding out of one would then end the
  // program instead of reaching the test.
  ~PanicOnRelease() noexcept(false) {
    if (v == chosen) vrel_test::raise_panic(v);
  }
  auto operator<=>(const PanicOnRelease& o) const { return v <=> o.v; }
};

// A release that panics midway still releases every other entry, then lets the panic go on.
TEST(BTreeMapLifetimes, PanicWhileReleasingReleasesTheRest) {
  long live = Counted::live;
  for (int chosen : {0, 7, 500, 999}) {
    std::vector<int> released;
    bool panicked = vrel_test::panics_with(chosen, [&] {
      BTreeMap<PanicOnRelease, Counted> m;
      for (int i = 0; i < 1000; ++i) m.insert(PanicOnRelease(i), Counted(i));
      // Armed only after all inserts, so the panic comes when `m` is destroyed at the end of this
      // function object.
      PanicOnRelease::chosen = chosen;
      Counted::released = &released;
    });
    PanicOnRelease::chosen = -1;
    Counted::released = nullptr;
    EXPECT_TRUE(panicked) << chosen;
    EXPECT_EQ(Counted::live, live) << chosen;
    // The values are what is counted here: all 1000 must be released in ascending order, including
    // the one whose key panicked.
    EXPECT_EQ(released.size(), 1000u) << chosen;
    EXPECT_TRUE(std::is_sorted(released.begin(), released.end())) << chosen;
  }
}

TEST(BTreeMap, CloneAndCompare) {
  long live = Counted::live;
  {
    BTreeMap<Counted, Counted> m;
    // 31 and 777 share no factor, so all 777 keys are distinct and the later removal of key 5
    // leaves 776.
    for (int i = 0; i < 777; ++i) m.insert(Counted(i * 31 % 777), Counted(i));
    BTreeMap<Counted, Counted> c(m);
    expect_sound(c);
    EXPECT_EQ(c.len(), m.len());
    EXPECT_TRUE(c == m);
    c.remove(5);
    EXPECT_FALSE(c == m);
    BTreeMap<Counted, Counted> moved(std::move(c));
    EXPECT_TRUE(c.is_empty());
    EXPECT_EQ(moved.len(), 776u);
    c = moved;
    EXPECT_TRUE(c == moved);
    moved.clear();
    EXPECT_TRUE(moved.is_empty());
    expect_sound(moved);
  }
  EXPECT_EQ(Counted::live, live);

  // A copy constructor that panics midway leaks and double-releases nothing.
  BTreeMap<Fragile, Counted> f;
  for (int i = 0; i < 300; ++i) f.insert(Fragile(i), Counted(i));
  long before = Counted::live;
  // The map has 300 keys, so each of these counts is reached while copying, from the very first
  // key to the one before the last. The values copied up to that point must be released again,
  // which brings the live count back to `before`.
  for (int at : {1, 2, 11, 12, 150, 299}) {
    Fragile::copies_left = at;
    auto r = panicking::try_call([&] {
      BTreeMap<Fragile, Counted> copy(f);
      return copy.len();
    });
    EXPECT_TRUE(r.is_err()) << at;
    EXPECT_EQ(Counted::live, before) << at;
  }
}

TEST(BTreeMap, Debug) {
  BTreeMap<int, bool> m;
  EXPECT_EQ(vrel_test::show<"{:?}">(m), "{}");
  m.insert(2, false);
  m.insert(1, true);
  EXPECT_EQ(vrel_test::show<"{:?}">(m), "{1: true, 2: false}");
  EXPECT_EQ(vrel_test::show<"{:#?}">(m), "{\n    1: true,\n    2: false,\n}");
}

TEST(BTreeSet, Basics) {
  BTreeSet<int> s;
  EXPECT_TRUE(s.insert(3));
  EXPECT_TRUE(s.insert(1));
  EXPECT_FALSE(s.insert(3));
  for (int i = 100; i > 10; --i) s.insert(i);
  // These are 1 and 3 plus the 90 keys from 11 to 100; the second insert of 3 returned false and
  // added nothing.
  EXPECT_EQ(s.len(), 92u);
  EXPECT_TRUE(s.contains(50));
  EXPECT_FALSE(s.contains(2));
  EXPECT_EQ(*s.first(), 1);
  EXPECT_EQ(*s.last(), 100);
  EXPECT_TRUE(s.remove(50));
  EXPECT_FALSE(s.remove(50));
  EXPECT_EQ(s.take(51), some(51));
  EXPECT_EQ(*s.get(52), 52);
  EXPECT_EQ(s.pop_first(), some(1));
  EXPECT_EQ(s.pop_last(), some(100));
  std::vector<int> in_range;
  for (const int& x : s.range(Bound<int>::excluded(10), Bound<int>::included(14))) in_range.push_back(x);
  EXPECT_EQ(in_range, (std::vector<int>{11, 12, 13, 14}));
  int prev = 0;
  for (const int& x : s) {
    EXPECT_GT(x, prev);
    prev = x;
  }
  BTreeSet<int> small;
  small.insert(2);
  small.insert(1);
  EXPECT_EQ(vrel_test::show<"{:?}">(small), "{1, 2}");
  std::vector<int> drained;
  auto it = small.into_iter();
  for (int x : it) drained.push_back(x);
  EXPECT_EQ(drained, (std::vector<int>{1, 2}));
}

// Reversed order through the comparator parameter, and lookups by another type.
TEST(BTreeMap, Comparator) {
  struct Desc {
    auto operator()(int a, int b) const { return b <=> a; }
  };
  BTreeMap<int, int, Desc> m;
  for (int i = 0; i < 100; ++i) m.insert(i, i);
  EXPECT_EQ(m.first_key_value()->key(), 99);
  expect_sound(m);

  BTreeMap<std::string, int> s;
  s.insert("apple", 1);
  s.insert("pear", 2);
  // The view is compared with the stored strings directly, so the lookup type need not be the key
  // type.
  EXPECT_EQ(*s.get(std::string_view("pear")), 2);
}

// A comparator that is no order at all loses the map its meaning, never its memory safety:
// every entry stays reachable and is released once.
struct CoinFlip {
  // The seed is fixed, so the sequence of answers is the same in each run. The generator is static
  // because the call operator is const and still has to advance it.
  static inline std::mt19937 coin{5};
  std::strong_ordering operator()(const Counted&, const Counted&) const {
    unsigned c = coin() % 3;
    return c == 0 ? std::strong_ordering::less : c == 1 ? std::strong_ordering::equal : std::strong_ordering::greater;
  }
};

TEST(BTreeMap, InconsistentComparatorStaysSafe) {
  long live = Counted::live;
  {
    BTreeMap<Counted, Counted, CoinFlip> m;
    for (int i = 0; i < 20000; ++i) {
      if (i % 3 == 2)
        m.remove(Counted(i));
      else
        m.insert(Counted(i), Counted(i));
    }
    usize n = 0;
    // The keys inserted are never negative, so the sum counts each entry visited, and reading `v`
    // also touches each key. It must agree with the stored length even though the order means
    // nothing.
    for (auto e : m) n += e.key().v >= 0;
    EXPECT_EQ(n, m.len());
    for (int i = 0; i < 100; ++i) m.pop_first();
  }
  EXPECT_EQ(Counted::live, live);
}

// The invariant assertions guard the node operations themselves; misuse shows their messages.
TEST(BTreeMapAssertions, NodeOperationsCheckTheirArguments) {
  using Ops = collections::btree_internal::NodeOps<int, int>;
  // Builds a leaf with 11 entries, the full capacity, for the cases below that need a node with no
  // room left.
  auto full_leaf = [] {
    auto* l = Ops::new_leaf();
    for (int i = 0; i < 11; ++i) {
      int k = i, v = i;
      Ops::leaf_insert_fit(l, static_cast<usize>(i), k, v);
    }
    return l;
  };
  auto misuse1 = [&] {
        auto* root = Ops::new_internal();
        int k = 0, v = 0;
        // A node at height 1 needs children at height 0, but the new edge is given height 1.
        Ops::push(root, 1, k, v, Ops::new_leaf(), 1);
      };
  VREL_EXPECT_PANIC(misuse1(), "assertion failed: edge.height == self.height - 1");
  auto misuse2 = [&] {
        auto* root = Ops::new_internal();
        root->edges[0] = Ops::new_leaf();
        // The length is set by hand to make the node look full; the check on it must fire before
        // anything is written.
        root->len = 11;
        int k = 0, v = 0;
        Ops::push(root, 1, k, v, Ops::new_leaf(), 0);
      };
  VREL_EXPECT_PANIC(misuse2(), "assertion failed: idx < CAPACITY");
  auto misuse3 = [&] {
        auto* n = Ops::new_internal();
        int k = 0, v = 0;
        Ops::internal_insert_fit(n, 2, 0, k, v, Ops::new_leaf(), 0);
      };
  VREL_EXPECT_PANIC(misuse3(), "assertion failed: edge.height == self.node.height - 1");
  auto misuse4 = [&] {
        auto* parent = Ops::new_internal();
        auto* l = full_leaf();
        auto* r = full_leaf();
        parent->len = 1;
        Ops::BalancingContext c{parent, 0, l, r, 0};
        // Moving one entry into a right node that already has 11 would make 12.
        Ops::bulk_steal_left(c, 1, 0, 0);
      };
  VREL_EXPECT_PANIC(misuse4(), "assertion failed: old_right_len + count <= CAPACITY");
  auto misuse5 = [&] {
        auto* parent = Ops::new_internal();
        parent->len = 1;
        Ops::BalancingContext c{parent, 0, Ops::new_leaf(), Ops::new_leaf(), 0};
        Ops::bulk_steal_right(c, 1, 0, 0);
      };
  VREL_EXPECT_PANIC(misuse5(), "assertion failed: old_right_len >= count");
  auto misuse6 = [&] {
        auto* parent = Ops::new_internal();
        parent->len = 1;
        Ops::BalancingContext c{parent, 0, full_leaf(), Ops::new_leaf(), 0};
        // The left node is full and the right one empty, so index 3 is out of range only on the
        // right side, whose limit is 0.
        Ops::merge_tracking_child_edge(c, true, 3);
      };
  VREL_EXPECT_PANIC(misuse6(), "assertion failed: match track_edge_idx {\n    LeftOrRight::Left(idx) => idx <= old_left_len,\n    "
      "LeftOrRight::Right(idx) => idx <= right_len,\n}");
  auto misuse7 = [&] {
        auto* parent = Ops::new_internal();
        parent->len = 1;
        Ops::BalancingContext c{parent, 0, full_leaf(), full_leaf(), 0};
        // Merging needs the left entries, the parent's entry and the right entries in one node: 11
        // + 1 + 11 = 23, far above 11.
        Ops::do_merge(c);
      };
  VREL_EXPECT_PANIC(misuse7(), "assertion failed: new_left_len <= CAPACITY");
  auto misuse8 = [&] {
        auto* parent = Ops::new_internal();
        parent->len = 0;
        auto* child = Ops::new_leaf();
        Ops::set_parent_link(child, parent, 0);
        bool is_right;
        // A parent without entries has no key between two children to balance around.
        Ops::choose_parent_kv(child, 0, is_right);
      };
  VREL_EXPECT_PANIC(misuse8(), "internal error: entered unreachable code: empty internal node");
  auto misuse9 = [&] {
        auto* parent = Ops::new_internal();
        auto* l = full_leaf();
        parent->len = 1;
        Ops::BalancingContext c{parent, 0, l, Ops::new_leaf(), 0};
        // The sizes are fine here, since one entry would move from 11 into an empty node. The
        // trailing arguments 1 and 0 disagree, though, and no branch handles such a mixed pair.
        Ops::bulk_steal_left(c, 1, 1, 0);
      };
  VREL_EXPECT_PANIC(misuse9(), "internal error: entered unreachable code");
}

}  // namespace
