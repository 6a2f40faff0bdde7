/*
 * Checks a growable array against std::vector and against exact expectations for capacity, block
 * reuse, element lifetimes and panic texts. A counting element type is reset before each test and
 * must be back at zero live objects afterwards, so a leak or double destruction shows even when
 * the contents look right. The remaining tests pin down single rules: the memory layout, the order
 * of destruction, growth from unknown-length sources and arguments that live inside the array
 * itself.
 */
#include "tests/alloc/support.h"
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/alloc/vec.h"

#include "vrel/vrel.h"

#include <gtest/gtest.h>

#include <list>
#include <random>
#include <string>
#include <vector>

using namespace vrel;
using vrel_test::Tracked;

namespace {

// The counters are static and shared by the tests, hence the reset. TearDown runs after the test
// body's locals are gone, so a non-zero count there is not just an array still in scope.
class VecTest : public ::testing::Test {
 protected:
  void SetUp() override { Tracked::reset(); }
  void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "elements leaked or destroyed twice"; }
};

// The length is compared first, since indexing past the end panics. A failed ASSERT leaves only
// this helper; the calling test carries on.
template <class T, class U>
void expect_same(const Vec<T>& v, const std::vector<U>& want) {
  ASSERT_EQ(v.len(), want.size());
  ASSERT_LE(v.len(), v.capacity());
  for (usize i = 0; i < want.size(); ++i) ASSERT_EQ(v[i].v, want[i]) << "at " << i;
}

// Random operations against std::vector, with lifetimes counted: every element constructed is
// destroyed exactly once and never touched afterwards.
TEST_F(VecTest, MatchesReferenceUnderRandomOperations) {
  // The fixed seed replays the same sequence of operations on each run, so a failure can be
  // reproduced.
  std::mt19937 rng(12345);
  for (int round = 0; round < 20; ++round) {
    Vec<Tracked> v;
    std::vector<int> ref;
    for (int step = 0; step < 400; ++step) {
      int x = static_cast<int>(rng() % 1000);
      // Taken before the operation; the cases below use it as the old length of both containers.
      usize n = ref.size();
      switch (rng() % 12) {
        case 0:
        case 1:
        case 2: v.push(Tracked(x)), ref.push_back(x); break;
        case 3: {
          // Ranges over 0 to n inclusive, so inserting at the very end is covered too.
          usize i = n ? rng() % (n + 1) : 0;
          v.insert(i, Tracked(x));
          ref.insert(ref.begin() + static_cast<long>(i), x);
          break;
        }
        case 4:
          if (n) {
            usize i = rng() % n;
            EXPECT_EQ(v.remove(i).v, ref[i]);
            ref.erase(ref.begin() + static_cast<long>(i));
          }
          break;
        case 5:
          if (n) {
            usize i = rng() % n;
            EXPECT_EQ(v.swap_remove(i).v, ref[i]);
            // Mirrors the swap: the last element fills the hole and the end shrinks by one. If i
            // is already the last index, this assigns the element to itself.
            ref[i] = ref.back();
            ref.pop_back();
          }
          break;
        case 6: {
          auto p = v.pop();
          EXPECT_EQ(p.is_some(), n != 0);
          if (n) {
            EXPECT_EQ(p->v, ref.back());
            ref.pop_back();
          }
          break;
        }
        case 7: {
          // k may be 0 or n, so either half can be empty. Appending the tail restores the old
          // order, which is why the reference is left alone.
          usize k = n ? rng() % (n + 1) : 0;
          usize old = v.len();
          Vec<Tracked> tail = v.split_off(k);
          EXPECT_EQ(tail.len(), old - k);
          v.append(tail);  // and back
          EXPECT_TRUE(tail.is_empty());
          break;
        }
        case 8: {
          // Gives 0 <= a <= b <= n. With n = 5 and a = 3, the remainder is taken modulo 3, so b is
          // 3, 4 or 5; b = a tests an empty drain.
          usize a = n ? rng() % (n + 1) : 0, b = a + (n - a ? rng() % (n - a + 1) : 0);
          {
            auto d = v.drain(Range{a, b});
            if (b > a) {
              EXPECT_EQ(d.next()->v, ref[a]);  // take one, leave the rest to the drain
            }
          }
          // The full range goes from the reference, although at most one element was taken from
          // the drain. The inner block above has ended the drain by now, so the array is whole
          // again.
          ref.erase(ref.begin() + static_cast<long>(a), ref.begin() + static_cast<long>(b));
          break;
        }
        case 9: {
          // From 0 to n + 4, so the step may shrink the array, keep its length or grow it by up to
          // four.
          usize k = rng() % (n + 5);
          v.resize_with(k, [&] { return Tracked(x); });
          ref.resize(k, x);
          break;
        }
        case 10:
          v.retain([](const Tracked& t) { return t.v % 3 != 0; });
          std::erase_if(ref, [](int e) { return e % 3 == 0; });
          break;
        case 11:
          if (rng() % 4 == 0) {
            v.shrink_to_fit();
            EXPECT_EQ(v.capacity(), v.len());
          }
          if (rng() % 8 == 0) {
            v.truncate(n / 2);
            ref.resize(n / 2);
          }
          break;
      }
      expect_same(v, ref);
      // Exact equality works because the temporaries and the split-off tail have been destroyed by
      // this point. One element too many is a leak, one too few an extra destruction.
      ASSERT_EQ(Tracked::live, static_cast<long>(ref.size()));
    }
  }
}

// Compiled callers see a Vec (and a String) as three words: pointer, capacity, length.
TEST_F(VecTest, MemoryLayout) {
  // The field order is the point of this test: swapping capacity and length in the array would
  // keep the size equal but fail the checks on 10 and 1.
  struct Words {
    const void* ptr;
    usize cap;
    usize len;
  };
  Vec<u32> v = Vec<u32>::with_capacity(10);
  v.push(7);
  Words w;
  static_assert(sizeof(w) == sizeof(v));
  __builtin_memcpy(&w, static_cast<const void*>(&v), sizeof w);
  EXPECT_EQ(w.ptr, v.as_ptr());
  EXPECT_EQ(w.cap, 10u);
  EXPECT_EQ(w.len, 1u);
  auto parts = std::move(v).into_raw_parts();
  EXPECT_EQ(parts.len, 1u);
  EXPECT_EQ(parts.cap, 10u);
  // Takes length before capacity, the reverse of their order in memory. The new array becomes the
  // owner of the block.
  Vec<u32> back = Vec<u32>::from_raw_parts(parts.ptr, parts.len, parts.cap);
  EXPECT_EQ(back[0], 7u);
}

TEST_F(VecTest, IndexMessages) {
  // Removal needs an index below 3, whereas inserting and splitting also accept 3 itself, so their
  // failing indices start at 4. The panics must leave the three elements in place for the final
  // check.
  Vec<int> v = {1, 2, 3};
  VREL_EXPECT_PANIC(v.swap_remove(3), "swap_remove index (is 3) should be < len (is 3)");
  VREL_EXPECT_PANIC(v.remove(7), "removal index (is 7) should be < len (is 3)");
  VREL_EXPECT_PANIC(v.insert(4, 0), "insertion index (is 4) should be <= len (is 3)");
  VREL_EXPECT_PANIC((void)v.split_off(5), "`at` split index (is 5) should be <= len (is 3)");
  VREL_EXPECT_PANIC((void)v[3], "index out of bounds: the len is 3 but the index is 3");
  VREL_EXPECT_PANIC((void)v.drain(Range{2, 4}), "range end index 4 out of range for slice of length 3");
  v.insert(3, 4);  // at the length: appends
  EXPECT_EQ(v, (Vec<int>{1, 2, 3, 4}));
}

TEST_F(VecTest, TruncateShortensBeforeDestroyingInIndexOrder) {
  // Records on destruction its id and the owner's length at that moment, which makes the order of
  // the two steps visible.
  struct Probe {
    Vec<Probe>* owner;
    std::vector<std::pair<int, usize>>* log;
    int id;
    Probe(Vec<Probe>* o, std::vector<std::pair<int, usize>>* l, int i) : owner(o), log(l), id(i) {}
    ~Probe() { log->push_back({id, owner->len()}); }
  };
  std::vector<std::pair<int, usize>> log;
  {
    // Room for all four up front keeps them from being relocated, which would add destructor
    // entries to the log. The log is declared outside this block because the last probe writes to
    // it when the array goes away.
    Vec<Probe> v = Vec<Probe>::with_capacity(4);
    for (int i = 0; i < 4; ++i) v.emplace(&v, &log, i);
    v.truncate(1);
    // The length already reads 1 when element 1 is destroyed, so a destructor looking at the array
    // never sees elements that are being torn down.
    EXPECT_EQ(log, (std::vector<std::pair<int, usize>>{{1, 1}, {2, 1}, {3, 1}}));
    log.clear();
  }
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, 0);
}

TEST_F(VecTest, ConstructionAndCollection) {
  auto z = Vec<u64>::from_elem(0, 1000);
  EXPECT_EQ(z.capacity(), 1000u);
  EXPECT_EQ(z[999], 0u);
  auto s = Vec<Tracked>::from_elem(Tracked(7), 3);
  EXPECT_EQ(s.capacity(), 3u);
  expect_same(s, std::vector<int>{7, 7, 7});

  std::vector<int> src{1, 2, 3, 4, 5};
  auto exact = Vec<int>::collect(src);
  EXPECT_EQ(exact.capacity(), 5u);
  std::list<int> l(src.begin(), src.end());
  EXPECT_EQ(Vec<int>::collect(l).capacity(), 5u);  // a list knows its size
  // A filtered source of unknown length: capacity 1 first, then amortized growth.
  struct Evens {
    // Yields the even numbers from i up to but not including n, and offers no size, so the
    // collector can't reserve exactly.
    int i = 0, n;
    Option<int> next() {
      while (i < n)
        if (int x = i++; x % 2 == 0) return x;
      return None;
    }
  };
  EXPECT_EQ(Vec<int>::collect(Evens{0, 0}).capacity(), 0u);
  EXPECT_EQ(Vec<int>::collect(Evens{0, 1}).capacity(), 1u);
  // Yields 0 and 2: the first element allocates room for one, the second makes it grow to 4.
  EXPECT_EQ(Vec<int>::collect(Evens{0, 3}).capacity(), 4u);
  auto evens = Vec<int>::collect(Evens{0, 20});
  EXPECT_EQ(evens.len(), 10u);
  // Ten elements outgrow 1, 4 and 8 in turn and end in a block of 16.
  EXPECT_EQ(evens.capacity(), 16u);
  // The library's own iterators are ranges with `next()` as well: they collect through `next()`.
  auto pieces = Vec<Str>::collect(Str("a,b,,c").split(U','));
  // The empty piece between the adjacent commas is kept.
  ASSERT_EQ(pieces.len(), 4u);
  EXPECT_TRUE(pieces[0] == "a" && pieces[1] == "b" && pieces[2] == "" && pieces[3] == "c");
  EXPECT_EQ(Vec<char32_t>::collect(Str("añb").chars()).len(), 3u);
}

TEST_F(VecTest, CloneIsExactAndCloneFromReusesTheBlock) {
  Vec<Tracked> a;
  for (int i = 0; i < 5; ++i) a.push(Tracked(i));
  Vec<Tracked> b = a;
  EXPECT_EQ(b.capacity(), 5u);
  expect_same(b, std::vector<int>{0, 1, 2, 3, 4});

  // The capacity of 10 already covers the five elements to be copied, so the block's address must
  // not change.
  Vec<Tracked> c = Vec<Tracked>::with_capacity(10);
  for (int i = 0; i < 8; ++i) c.push(Tracked(100 + i));
  const Tracked* block = c.as_ptr();
  c.clone_from(a);  // longer: truncated, then overwritten
  EXPECT_EQ(c.as_ptr(), block);
  expect_same(c, std::vector<int>{0, 1, 2, 3, 4});
  Vec<Tracked> d;
  d.push(Tracked(9));
  d = a;  // shorter: overwrite one, append four
  expect_same(d, std::vector<int>{0, 1, 2, 3, 4});
}

TEST_F(VecTest, AppendingFromItselfSurvivesGrowth) {
  Vec<std::string> v;
  v.push("a long string that does not fit in place");
  v.push("b");
  // The length doubles from 2 to 32 while the source is the array's own storage, so the old block
  // has to stay readable until its elements are copied. Even indices hold the long text and odd
  // ones "b".
  for (int i = 0; i < 4; ++i) v.extend_from_slice(v.as_slice());  // grows every time
  ASSERT_EQ(v.len(), 32u);
  EXPECT_EQ(v[30], "a long string that does not fit in place");
  EXPECT_EQ(v[31], "b");
  v.push(v[0]);  // the argument lives in the block that moves
  EXPECT_EQ(v[32], v[0]);
}

TEST_F(VecTest, NonRelocatableElementsMoveOneByOne) {
  // libstdc++'s string points into itself for short texts: bytewise moves would break it.
  static_assert(!TRIVIALLY_RELOCATABLE<std::string>);
  // The array itself only points at its heap block, so moving its bytes leaves the strings where
  // they are.
  static_assert(TRIVIALLY_RELOCATABLE<Vec<std::string>>);
  Vec<std::string> v;
  std::vector<std::string> ref;
  for (int i = 0; i < 100; ++i) {
    // Inserting at the middle shifts about half of the short strings each time, besides the moves
    // caused by growth.
    v.insert(static_cast<usize>(i / 2), std::to_string(i));
    ref.insert(ref.begin() + i / 2, std::to_string(i));
  }
  for (usize i = 0; i < ref.size(); ++i) ASSERT_EQ(v[i], ref[i]);
  v.shrink_to_fit();
  EXPECT_EQ(v[99], ref[99]);
}

TEST_F(VecTest, RepeatAndDebug) {
  Vec<u8> r = repeat(Slice<u8>(reinterpret_cast<const u8*>("ab"), 2), 5);
  EXPECT_EQ(r.capacity(), 10u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.as_ptr()), r.len()), "ababababab");
  // Covers no copy, a single one, and counts at and around powers of two, where an implementation
  // that doubles its filled part would have a remainder to copy.
  for (usize n : {0, 1, 2, 3, 7, 8, 9}) {
    int one[] = {5, 6, 7};
    Vec<int> v = repeat(Slice<int>(one), n);
    ASSERT_EQ(v.len(), 3 * n);
    for (usize i = 0; i < v.len(); ++i) ASSERT_EQ(v[i], one[i % 3]);
  }
  EXPECT_EQ(repeat(Slice<int>(), 0).capacity(), 0u);
  int two[] = {1, 2};
  // Twice the largest usize wraps to that value minus one, so the product must be checked before
  // it is used as a size.
  VREL_EXPECT_PANIC((void)repeat(Slice<int>(two), std::numeric_limits<usize>::max()), "capacity overflow");

  EXPECT_EQ(vrel_test::show<"{:?}">(Vec<int>{1, 2, 3}), "[1, 2, 3]");
  EXPECT_EQ(vrel_test::show<"{:?}">(Vec<int>()), "[]");
  EXPECT_EQ(vrel_test::show<"{:#?}">(Vec<int>{1, 2}), "[\n    1,\n    2,\n]");
}

}  // namespace
