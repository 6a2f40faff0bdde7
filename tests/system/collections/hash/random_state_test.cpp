// RandomState: keys drawn once per thread, varied between successive states, different in
// every process; DefaultHasher with key zero; the Debug forms; the map fronts with RandomState.
#include "tests/support/child.h"
#include "tests/support/sink.h"
#include "vrel/alloc/string.h"
#include "vrel/core/hash/sip.h"
#include "vrel/system/collections/hash/default_hasher.h"
#include "vrel/system/collections/hash/map.h"
#include "vrel/system/collections/hash/random_state.h"
#include "vrel/system/collections/hash/set.h"
#include "vrel/system/sys/unix/rand.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace vrel;
using collections::DefaultHasher;
using collections::HashMap;
using collections::HashSet;
using collections::RandomState;

// Hashes a fixed value, so two results differ only through the keys of their states.
u64 of(const RandomState& s) { return hash::hash_one(s, u64{42}); }

TEST(DefaultHasher, KeyZeroIsSipHash13WithKeyZero) {
  DefaultHasher a, b = DefaultHasher::new_();
  hash::SipHasher13 sip(0, 0);
  // The default-constructed hasher, the one from new_ and the explicit zero-key SipHasher13 get
  // the same writes in the same order, which makes their results comparable.
  for (auto* h : {&a, &b}) {
    hash::Hash<Str>::hash("abc", *h);
    h->write_u64(7);
  }
  hash::Hash<Str>::hash("abc", sip);
  sip.write_u64(7);
  EXPECT_EQ(a.finish(), b.finish());
  EXPECT_EQ(a.finish(), sip.finish());
  // rfind with position 0 tests for a prefix; the state printed after the keys is left open.
  EXPECT_EQ(vrel_test::show<"{:?}">(DefaultHasher()).rfind("DefaultHasher(SipHasher13 { hasher: Hasher { k0: 0, k1: 0, ", 0),
            0u);
}

TEST(RandomState, SuccessiveStatesDifferAndEachIsStable) {
  RandomState a = RandomState::new_(), b = RandomState::new_();
  EXPECT_NE(of(a), of(b));
  EXPECT_EQ(of(a), of(a));
  EXPECT_EQ(vrel_test::show<"{:?}">(a), "RandomState { .. }");
  EXPECT_EQ(vrel_test::show<"{:#?}">(b), "RandomState {\n    ..\n}");
}

int calls = 0;
// Counts the call and passes it on, so the keys are still random.
int counting_getentropy(void* buf, usize n) {
  ++calls;
  return ::getentropy(buf, n);
}

TEST(RandomState, TheRandomSourceIsReadOncePerThread) {
  auto& sym = sys::unix::unix_internal::getentropy_symbol();
  const auto before = sym.get();
  sym.preset(&counting_getentropy);
  std::set<u64> seen;
  // A new thread has drawn no keys yet, whereas this one may have in an earlier test. Its first
  // state causes the single counted call; the other 99 and the map add none.
  std::thread([&] {
    for (int i = 0; i < 100; ++i) seen.insert(of(RandomState::new_()));
    HashMap<u64, u64> m;
    m.insert(1, 2);
  }).join();
  // Put back only after the join, so the whole thread runs with the counting function.
  sym.preset(before);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen.size(), 100u);
}

TEST(RandomState, KeysDifferBetweenProcesses) {
  vrel_test::Outcome a = vrel_test::run_program("hash_keys"), b = vrel_test::run_program("hash_keys");
  ASSERT_TRUE(a.exited_with(0)) << a;
  ASSERT_TRUE(b.exited_with(0)) << b;
  // Fixes the layout cut up below: 16 characters that must differ, one skipped at index 16, and 17
  // that must match.
  ASSERT_EQ(a.out.size(), 34u) << a;
  EXPECT_NE(a.out.substr(0, 16), b.out.substr(0, 16));
  EXPECT_EQ(a.out.substr(17), b.out.substr(17));  // DefaultHasher: the same everywhere
}

TEST(HashMapFront, DefaultFactoryIsRandomState) {
  HashMap<String, u64> m;
  static_assert(std::is_same_v<decltype(m), HashMap<String, u64, RandomState>>);
  m.insert(String::from("one"), 1);
  // The key is present, so or_insert(0) yields the stored 1 and the sum is 11.
  m.entry(String::from("one")).or_insert(0) += 10;
  EXPECT_EQ(*m.get("one"), 11u);
  EXPECT_EQ(vrel_test::show<"{:?}">(m), "{\"one\": 11}");
  HashSet<u64> s{3, 1, 3};
  EXPECT_EQ(s.len(), 2u);
  // One element, since the order of several would depend on the random keys.
  HashSet<u64> one{5};
  EXPECT_EQ(vrel_test::show<"{:?}">(one), "{5}");
  // Two maps with the same entries are equal even though their keys differ.
  HashMap<u64, u64> x, y;
  // y is filled in the opposite order (i = 0 inserts 99), so equality can't rest on insertion
  // order either.
  for (u64 i = 0; i < 100; ++i) {
    x.insert(i, i);
    y.insert(99 - i, 99 - i);
  }
  EXPECT_TRUE(x == y);
}

}  // namespace
