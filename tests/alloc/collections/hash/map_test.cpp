// The hash map: its operations, growth and tombstones, against std::unordered_map as a model
// with counted keys and values, with adversarial hashes, and with panicking hashes, equalities
// and destructors.
#include "tests/alloc/collections/hash/support.h"
#include "tests/alloc/support.h"
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/alloc/boxed.h"
#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

VREL_TEST_ALLOCATOR_MAY_RETURN_NULL()

namespace {

using namespace hash_test;
using collections::HashMap;
using collections::hash_map_internal::check_map;

template <class M>
void expect_sound(const M& m) {
  const char* e = check_map(m);
  ASSERT_EQ(e, nullptr) << e;
}

// A key that compares by `k` only and remembers which object it is by `tag`.
struct Tagged {
  u64 k;
  int tag;
  bool operator==(const Tagged& o) const { return k == o.k; }
};

}  // namespace

template <>
struct vrel::hash::Hash<std::string> {
  template <class H>
  static void hash(const std::string& s, H& h) {
    vrel::hash::Hash<vrel::Str>::hash(vrel::Str::from_raw_parts(s.data(), s.size()), h);
  }
};
template <>
struct vrel::hash::Hash<Tagged> {
  template <class H>
  static void hash(const Tagged& t, H& h) {
    h.write_u64(t.k);
  }
};

namespace {

TEST(HashMap, InsertGetRemove) {
  HashMap<Tagged, std::string, Sip> m;
  EXPECT_TRUE(m.is_empty());
  EXPECT_EQ(m.get(Tagged{1, 0}), None);
  EXPECT_EQ(m.insert(Tagged{1, 100}, "a"), None);
  EXPECT_EQ(m.insert(Tagged{1, 200}, "b"), Option<std::string>(Some(std::string("a"))));
  EXPECT_EQ(m.len(), 1u);
  auto kv = m.get_key_value(Tagged{1, 0});
  ASSERT_TRUE(kv.is_some());
  EXPECT_EQ(kv->key().tag, 100);  // the first key stays
  EXPECT_EQ(kv->value(), "b");
  *m.get_mut(Tagged{1, 0}) += "c";
  EXPECT_EQ(*m.get(Tagged{1, 0}), "bc");
  EXPECT_TRUE(m.contains_key(Tagged{1, 0}));
  EXPECT_FALSE(m.contains_key(Tagged{2, 0}));
  auto e = m.remove_entry(Tagged{1, 0});
  ASSERT_TRUE(e.is_some());
  EXPECT_EQ(e->key.tag, 100);
  EXPECT_EQ(e->value, "bc");
  EXPECT_EQ(m.remove(Tagged{1, 0}), None);
  EXPECT_TRUE(m.is_empty());
  expect_sound(m);
}

TEST(HashMap, LookupsByTheBorrowedForm) {
  HashMap<String, int, Sip> strings;
  strings.insert(String::from("alpha"), 1);
  EXPECT_EQ(*strings.get("alpha"), 1);  // a Str
  EXPECT_EQ(*strings.get(String::from("alpha")), 1);
  EXPECT_TRUE(strings.remove(Str("alpha")).is_some());
  HashMap<Vec<u8>, int, Sip> bytes;
  bytes.insert(Vec<u8>{1, 2}, 3);
  const u8 raw[] = {1, 2};
  EXPECT_EQ(*bytes.get(Slice<u8>(raw, 2)), 3);
  HashMap<Box<u64>, int, Sip> boxed;
  boxed.insert(Box<u64>::make(9), 4);
  EXPECT_EQ(*boxed.get(u64{9}), 4);
  // An integer of another width is converted to the key type, not hashed as itself.
  HashMap<u64, int, Sip> ints;
  ints.insert(5, 6);
  EXPECT_EQ(*ints.get(5), 6);
  // Owned and borrowed forms hash alike.
  EXPECT_EQ(hash::hash_one(Sip{}, String::from("x")), hash::hash_one(Sip{}, Str("x")));
  EXPECT_EQ(hash::hash_one(Sip{}, Vec<u8>{1, 2}), hash::hash_one(Sip{}, Slice<u8>(raw, 2)));
  EXPECT_EQ(hash::hash_one(Sip{}, Box<u64>::make(9)), hash::hash_one(Sip{}, u64{9}));
}

TEST(HashMap, Entries) {
  HashMap<std::string, int, Sip> m;
  for (const char* w : {"b", "a", "b", "c", "b", "a"}) m.entry(w).and_modify([](int& n) { ++n; }).or_insert(1);
  EXPECT_EQ(*m.get("b"), 3);
  EXPECT_EQ(*m.get("a"), 2);
  EXPECT_EQ(m.len(), 3u);
  auto e = m.entry("zz");
  ASSERT_FALSE(e.is_occupied());
  EXPECT_EQ(e.key(), "zz");
  std::move(*e.as_vacant()).insert(5) = 6;
  EXPECT_EQ(*m.get("zz"), 6);
  auto o = m.entry("a");
  ASSERT_TRUE(o.is_occupied());
  EXPECT_EQ(o.as_occupied()->insert(9), 2);
  EXPECT_EQ(std::move(*o.as_occupied()).remove(), 9);
  EXPECT_FALSE(m.contains_key("a"));
  HashMap<int, int, Sip> n;
  for (int k = 0; k < 500; ++k) n.entry(k * 7 % 500).or_insert_with([&] { return k; });
  n.entry(3).or_default() += 4;
  EXPECT_EQ(n.len(), 500u);
  expect_sound(n);
}

TEST(HashMap, CapacityGrowthAndShrinking) {
  HashMap<u64, u64, Sip> m = HashMap<u64, u64, Sip>::with_capacity(100);
  const usize cap = m.capacity();
  EXPECT_GE(cap, 100u);
  for (u64 i = 0; i < 100; ++i) m.insert(i, i);
  EXPECT_EQ(m.capacity(), cap);  // no rebuild within the reserved room
  // Buckets are a power of two and at most 7/8 of them are used.
  for (u64 i = 100; i < 10000; ++i) {
    m.insert(i, i);
    const usize buckets = collections::hash_map_internal::Inspect::table(m).buckets();
    ASSERT_TRUE(std::has_single_bit(buckets));
    ASSERT_LE(m.len() * 8, buckets * 7);
  }
  expect_sound(m);
  m.retain([](const u64& k, u64&) { return k < 10; });
  m.shrink_to_fit();
  EXPECT_LT(m.capacity(), 20u);
  EXPECT_GE(m.capacity(), 10u);
  EXPECT_EQ(m.len(), 10u);
  expect_sound(m);
  m.clear();
  m.shrink_to_fit();
  EXPECT_EQ(m.capacity(), 0u);
  EXPECT_EQ(collections::hash_map_internal::Inspect::table(m).allocation_size(), 0u);
  m.insert(1, 1);  // usable again
  EXPECT_EQ(*m.get(1), 1u);
}

// Removing and inserting forever at a constant size never grows the table: rebuilds at the
// same size reclaim the tombstones.
TEST(HashMap, TombstonesAreReclaimed) {
  HashMap<u64, u64, Sip> m;
  for (u64 i = 0; i < 1000; ++i) m.insert(i, i);
  const auto& table = collections::hash_map_internal::Inspect::table(m);
  usize buckets = 0;
  for (u64 i = 1000; i < 200000; ++i) {
    ASSERT_TRUE(m.remove(i - 1000).is_some());
    m.insert(i, i);
    if (i == 20000) buckets = table.buckets();  // settled at a size where rebuilds reclaim
  }
  EXPECT_EQ(table.buckets(), buckets);
  EXPECT_EQ(m.len(), 1000u);
  expect_sound(m);
}

// A copy keeps the tombstones that probes must pass: with every hash the same, removing the
// first keys of the one long probe chain leaves DELETED bytes in front of the others.
TEST(HashMap, CopiesKeepTheTombstones) {
  HashMap<u64, u64, Shaped> ints(Shaped{Shape::Constant});
  HashMap<u64, std::string, Shaped> texts(Shaped{Shape::Constant});
  for (u64 i = 0; i < 40; ++i) {
    ints.insert(i, i);
    texts.insert(i, std::to_string(i));
  }
  for (u64 i = 0; i < 20; ++i) {
    ints.remove(i);
    texts.remove(i);
  }
  const HashMap<u64, u64, Shaped> ints_copy = ints;  // bytewise
  const HashMap<u64, std::string, Shaped> texts_copy = texts;  // element by element
  expect_sound(ints_copy);
  expect_sound(texts_copy);
  for (u64 i = 20; i < 40; ++i) {
    EXPECT_TRUE(ints_copy.contains_key(i)) << i;
    EXPECT_TRUE(texts_copy.contains_key(i)) << i;
  }
  EXPECT_TRUE(ints_copy == ints);
  EXPECT_TRUE(texts_copy == texts);
}

TEST(HashMap, ReservationFailures) {
  HashMap<u64, u64, Sip> m;
  m.insert(1, 2);
  auto r = m.try_reserve(~usize{0});
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(vrel_test::show<"{:?}">(r.unwrap_err()), "CapacityOverflow");
  // 2^40 entries fit the arithmetic (2^41 buckets of 17 bytes, 16 more control bytes) but not
  // the machine.
  auto big = m.try_reserve(usize{1} << 40);
  ASSERT_TRUE(big.is_err());
  EXPECT_EQ(vrel_test::show<"{:?}">(big.unwrap_err()),
            "AllocError { layout: Layout { size_: 37383395344400, align_: 16 }, non_exhaustive: () }");
  EXPECT_EQ(*m.get(1), 2u);
  EXPECT_TRUE(m.try_reserve(100).is_ok());
  EXPECT_GE(m.capacity(), 101u);
  VREL_EXPECT_PANIC_CAUGHT(m.reserve(~usize{0}), "Hash table capacity overflow");
  // Without `try_`, the refusal goes to the allocation-error handler, which ends the process.
  EXPECT_DEATH(m.reserve(usize{1} << 40), "memory allocation of 37383395344400 bytes failed");
  VREL_EXPECT_PANIC_CAUGHT((void)(HashMap<u64, u64, Sip>::with_capacity(~usize{0} / 4)), "Hash table capacity overflow");
  expect_sound(m);
}

TEST(HashMap, IterationCopiesAndEquality) {
  HashMap<u64, std::string, Sip> m;
  for (u64 i = 0; i < 300; ++i) m.insert(i, std::to_string(i));
  std::map<u64, std::string> seen;
  for (auto [k, v] : m) seen[k] = v;
  EXPECT_EQ(seen.size(), 300u);
  EXPECT_EQ(seen[17], "17");
  usize keys = 0, values = 0;
  for (const u64& k : m.keys()) keys += k;
  for (std::string& v : m.values_mut()) v += "!";
  for (const std::string& v : m.values()) values += v.back() == '!';
  for (auto e : m.iter_mut()) e.value() += "?";
  EXPECT_EQ(keys, 299u * 300 / 2);
  EXPECT_EQ(values, 300u);
  EXPECT_EQ(*m.get(5), "5!?");
  auto it = m.iter();
  EXPECT_EQ(it.len(), 300u);

  HashMap<u64, std::string, Sip> copy = m;
  EXPECT_TRUE(copy == m);
  copy.insert(5, "other");
  EXPECT_FALSE(copy == m);
  copy.remove(5);
  EXPECT_FALSE(copy == m);
  expect_sound(copy);

  HashMap<u64, std::string, Sip> built;
  built.extend(std::vector<std::pair<u64, std::string>>{{1, "x"}, {2, "y"}, {1, "z"}});
  built.extend({{3, "w"}});
  built.extend(m.iter());  // copies
  EXPECT_EQ(built.len(), 300u);
  EXPECT_EQ(*built.get(1), "1!?");
  HashMap<u64, std::string, Sip> moved;
  moved.extend(built.into_iter());
  EXPECT_TRUE(built.is_empty());
  EXPECT_TRUE(moved == m);

  HashMap<u64, u64, Sip> one;
  one.insert(1, 2);
  EXPECT_EQ(vrel_test::show<"{:?}">(one), "{1: 2}");
  EXPECT_EQ(vrel_test::show<"{:#?}">(one), "{\n    1: 2,\n}");
  EXPECT_EQ(vrel_test::show<"{:?}">(HashMap<u64, u64, Sip>()), "{}");
}

TEST(HashMap, DrainAndIntoIterReleaseWhatIsNotTaken) {
  for (usize take : {0, 1, 50, 100}) {
    {
      HashMap<Key, Value, Sip> m;
      for (u64 i = 0; i < 100; ++i) m.insert(Key(i), Value(static_cast<i64>(i)));
      const usize cap = m.capacity();
      {
        auto d = m.drain();
        EXPECT_TRUE(m.is_empty());
        for (usize i = 0; i < take; ++i) {
          auto e = d.next();
          ASSERT_TRUE(e.is_some());
          EXPECT_EQ(e->key.k, static_cast<u64>(e->value.v));
        }
      }
      EXPECT_TRUE(m.is_empty());
      EXPECT_EQ(m.capacity(), cap);  // the allocation came back
      expect_sound(m);
      m.insert(Key(1), Value(1));
      {
        auto it = m.into_iter();
        if (take > 0) {
          EXPECT_TRUE(it.next().is_some());
        }
      }
      EXPECT_EQ(m.capacity(), 0u);
    }
    EXPECT_TRUE(sound_counts()) << take;
  }
}

// 10^6 random operations against std::unordered_map on small key spaces, the contents and the
// table's structure compared every 1000; every key and value made is destroyed exactly once.
struct ModelValue {
  i64 v;
  u64 k;
};

template <class K, class F>
void model_test(F factory, usize ops, std::initializer_list<u64> universes, u64 seed) {
  for (const u64 universe : universes) {
    {
      HashMap<K, Value, F> m(factory);
      std::unordered_map<u64, i64> ref;
      std::mt19937_64 rng(seed ^ universe);
      for (usize step = 0; step < ops; ++step) {
        const u64 k = rng() % universe;
        const i64 v = static_cast<i64>(rng() % 1000000);
        const unsigned op = static_cast<unsigned>(rng() % 1000);
        if (op < 350) {
          auto old = m.insert(K(k), Value(v));
          auto it = ref.find(k);
          ASSERT_EQ(old.is_some(), it != ref.end());
          if (old.is_some()) {
            ASSERT_EQ(old->v, it->second);
          }
          ref[k] = v;
        } else if (op < 600) {
          auto got = m.remove(K(k));
          auto it = ref.find(k);
          ASSERT_EQ(got.is_some(), it != ref.end());
          if (got.is_some()) {
            ASSERT_EQ(got->v, it->second);
            ref.erase(it);
          }
        } else if (op < 800) {
          auto got = m.get(K(k));
          auto it = ref.find(k);
          ASSERT_EQ(got.is_some(), it != ref.end());
          if (got.is_some()) {
            ASSERT_EQ(got->v, it->second);
          }
        } else if (op < 950) {
          auto e = m.entry(K(k));
          if (e.is_occupied()) {
            if (op % 2) {
              ASSERT_EQ(std::move(*e.as_occupied()).remove().v, ref.at(k));
              ref.erase(k);
            } else {
              e.as_occupied()->get().v += 1;
              ref[k] += 1;
            }
          } else {
            ASSERT_EQ(ref.count(k), 0u);
            std::move(*e.as_vacant()).insert(Value(v));
            ref[k] = v;
          }
        } else if (op < 970) {
          const u64 r = rng() % 3;
          m.retain([&](const K& key, Value&) { return key.k % 3 != r; });
          std::erase_if(ref, [&](const auto& e) { return e.first % 3 == r; });
        } else if (op < 990) {
          m.reserve(rng() % (2 * universe));
        } else if (op < 996) {
          m.shrink_to(rng() % universe);
        } else if (op < 999) {
          // Drain half, then let the rest go with the drain.
          auto d = m.drain();
          for (usize i = 0; i < ref.size() / 2; ++i) ASSERT_TRUE(d.next().is_some());
          ref.clear();
        } else {
          m.clear();
          ref.clear();
        }
        ASSERT_EQ(m.len(), ref.size());
        if (step % 1000 == 999) {
          const char* err = check_map(m);
          ASSERT_EQ(err, nullptr) << err << " at step " << step;
          usize n = 0;
          for (auto [key, val] : m) {
            auto it = ref.find(key.k);
            ASSERT_NE(it, ref.end());
            ASSERT_EQ(val.v, it->second);
            ++n;
          }
          ASSERT_EQ(n, ref.size());
          ASSERT_EQ(KEYS.live, static_cast<long>(ref.size()));
          ASSERT_EQ(VALUES.live, static_cast<long>(ref.size()));
        }
      }
    }
    ASSERT_TRUE(sound_counts()) << "universe " << universe;
  }
}

TEST(HashMapModel, MillionOperationsAgainstUnorderedMap) {
  model_test<Key>(Shaped{Shape::Sip}, 250000, {16, 200, 3000}, 1);
  model_test<RelocKey>(Shaped{Shape::Sip}, 250000, {1000}, 2);
}

// Every tag the same, every start bucket the same, every hash the same: the probe sequences
// get long, the tag filter stops helping, and every operation must still be right.
TEST(HashMapModel, AdversarialHashes) {
  model_test<Key>(Shaped{Shape::OneTag}, 60000, {50, 2000}, 3);
  model_test<RelocKey>(Shaped{Shape::SameStart}, 60000, {50, 2000}, 4);
  model_test<Key>(Shaped{Shape::Constant}, 30000, {3, 40}, 5);
}

// A table smaller than one group: colliding hashes wrap into the bytes past the last bucket,
// which stand for buckets that may be taken.
TEST(HashMap, SmallTablesWithCollisions) {
  for (u64 start = 0; start < 4; ++start) {
    HashMap<Key, Value, Shaped> m(Shaped{Shape::Constant});
    for (u64 i = 0; i < 7; ++i) {
      m.insert(Key(i), Value(static_cast<i64>(i)));
      expect_sound(m);
    }
    m.remove(Key(start));
    m.insert(Key(100 + start), Value(0));
    expect_sound(m);
    for (u64 i = 0; i < 7; ++i) EXPECT_EQ(m.contains_key(Key(i)), i != start);
  }
  EXPECT_TRUE(sound_counts());
}

// ---- panics from the caller's code --------------------------------------------------------

template <class K>
void hash_panics_during_rebuild() {
  {
    HashMap<K, Value, Sip> m;
    for (u64 i = 0; i < 7; ++i) m.insert(K(i), Value(static_cast<i64>(i)));
    const usize cap = m.capacity();
    ASSERT_EQ(m.len(), cap);  // full: the next insertion rebuilds
    for (int fuse = 2; fuse <= 8; ++fuse) {
      HASH_FUSE = fuse;  // the first hash is the new key's; the others are the rebuild's
      EXPECT_TRUE(vrel_test::panics_with(1, [&] { m.insert(K(100), Value(100)); }));
      HASH_FUSE = -1;
      EXPECT_EQ(m.capacity(), cap);
      EXPECT_EQ(m.len(), 7u);
      expect_sound(m);
      for (u64 i = 0; i < 7; ++i) EXPECT_EQ(m.get(K(i))->v, static_cast<i64>(i));
      EXPECT_EQ(KEYS.live, 7);
      EXPECT_EQ(VALUES.live, 7);
    }
    m.insert(K(100), Value(100));
    EXPECT_EQ(m.len(), 8u);
    expect_sound(m);
  }
  EXPECT_TRUE(sound_counts());
}
TEST(HashMapPanics, HashDuringRebuildByMove) { hash_panics_during_rebuild<Key>(); }
TEST(HashMapPanics, HashDuringRebuildByBytes) { hash_panics_during_rebuild<RelocKey>(); }

TEST(HashMapPanics, EqualityAndEntries) {
  {
    HashMap<Key, Value, Shaped> m(Shaped{Shape::Constant});  // every lookup compares
    for (u64 i = 0; i < 20; ++i) m.insert(Key(i), Value(0));
    EQ_FUSE = 3;
    EXPECT_TRUE(vrel_test::panics_with(1, [&] { (void)m.get(Key(19)); }));
    EQ_FUSE = 2;
    EXPECT_TRUE(vrel_test::panics_with(1, [&] { m.insert(Key(50), Value(1)); }));
    EQ_FUSE = 2;
    EXPECT_TRUE(vrel_test::panics_with(1, [&] { (void)m.entry(Key(50)); }));
    EQ_FUSE = -1;
    EXPECT_EQ(m.len(), 20u);
    expect_sound(m);
  }
  EXPECT_TRUE(sound_counts());
}

TEST(HashMapPanics, DestructorsDuringClearReleaseAndRetain) {
  enum class How { Clear, Release, Retain, Drain, IntoIter };
  for (How how : {How::Clear, How::Release, How::Retain, How::Drain, How::IntoIter}) {
    {
      auto* m = new HashMap<Key, Value, Sip>();
      for (u64 i = 0; i < 50; ++i) m->insert(Key(i), Value(0));
      DROP_PANICS_FOR = 17;
      const bool panicked = vrel_test::panics_with(1, [&] {
        switch (how) {
          case How::Clear: m->clear(); break;
          case How::Release: {
            auto* p = std::exchange(m, nullptr);
            delete p;  // (the block is freed even though the destructor panics)
            break;
          }
          case How::Retain: m->retain([](const Key& k, Value&) { return k.k % 2 == 0; }); break;
          case How::Drain: (void)m->drain(); break;
          case How::IntoIter: (void)m->into_iter(); break;
        }
      });
      DROP_PANICS_FOR = ~u64{0};
      EXPECT_TRUE(panicked) << static_cast<int>(how);
      if (m) {
        expect_sound(*m);
        if (how == How::Retain) {
          // 17 is gone with the other odd keys that came before it; what is left is sound.
          EXPECT_FALSE(m->contains_key(Key(17)));
          for (u64 i = 0; i < 50; i += 2) EXPECT_TRUE(m->contains_key(Key(i)));
        } else {
          EXPECT_TRUE(m->is_empty());
        }
        m->insert(Key(1000), Value(1));
        delete m;
      }
    }
    EXPECT_TRUE(sound_counts()) << static_cast<int>(how);
  }
}

TEST(HashMapPanics, CopyThatPanicsReleasesWhatItCopied) {
  struct Fragile {
    int v;
    explicit Fragile(int x) : v(x) { ++VALUES.live; }
    Fragile(const Fragile& o) : v(o.v) {
      if (o.v == 13) vrel_test::raise_panic(1);  // (an unfinished copy is never destroyed)
      ++VALUES.live;
    }
    Fragile(Fragile&& o) noexcept : v(o.v) { ++VALUES.live; }
    ~Fragile() { --VALUES.live; }
    bool operator==(const Fragile&) const = default;
  };
  {
    HashMap<u64, Fragile, Sip> m;
    for (u64 i = 0; i < 40; ++i) m.insert(i, Fragile(static_cast<int>(i)));
    const long live = VALUES.live;
    EXPECT_TRUE(vrel_test::panics_with(1, [&] { HashMap<u64, Fragile, Sip> c(m); }));
    EXPECT_EQ(VALUES.live, live);
  }
  EXPECT_EQ(VALUES.live, 0);
}

}  // namespace
