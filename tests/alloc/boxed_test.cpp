/*
 * Checks who owns a heap value and when it is released, for the single-owner `Box`, the
 * type-erased `BoxAny` and the shared `Arc` with its `Weak`. Several tests reset `Tracked::live`,
 * do their work in an inner scope and expect 0 after it, so a leak or a double release shows up as
 * a wrong count. Inside the scopes, copies, moves and raw pointer round trips show where ownership
 * passes.
 */
#include "tests/alloc/support.h"
#include "tests/support/sink.h"
#include "vrel/alloc/boxed.h"
#include "vrel/alloc/string.h"
#include "vrel/alloc/sync/arc.h"

#include "vrel/vrel.h"

#include <gtest/gtest.h>

using namespace vrel;
using vrel_test::Tracked;

namespace {

TEST(Box, OwnsOneValue) {
  Tracked::reset();
  {
    Box<Tracked> a = Box<Tracked>::make(5);
    Box<Tracked> b = std::move(a);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b->v, 5);
    Box<Tracked> c = b;  // copies the value
    c->v = 6;
    EXPECT_EQ(b->v, 5);
    Tracked t = std::move(c).into_inner();
    EXPECT_EQ(t.v, 6);
    // Giving up the raw pointer releases nothing, so `from_raw` has to take it back for the value
    // to be released at the end of the scope.
    Tracked* raw = b.into_raw();
    Box<Tracked> d = Box<Tracked>::from_raw(raw);
    // The two are `t`, moved out of `c`, and the value now owned by `d`; `a`, `b` and `c` hold
    // nothing.
    EXPECT_EQ(Tracked::live, 2);
  }
  EXPECT_EQ(Tracked::live, 0);
  EXPECT_EQ(vrel_test::show<"{:?}">(Box<String>::make(String::from("s"))), "\"s\"");
}

TEST(BoxDyn, ReleasesThroughItsTable) {
  Tracked::reset();
  {
    BoxAny a = BoxAny::from(Box<Tracked>::make(3));
    ASSERT_NE(a.downcast_ref<Tracked>(), nullptr);
    EXPECT_EQ(a.downcast_ref<Tracked>()->v, 3);
    EXPECT_EQ(a.downcast_ref<int>(), nullptr);
    BoxAny b = std::move(a);
    EXPECT_FALSE(a.is_some());
    EXPECT_EQ(Tracked::live, 1);
  }
  EXPECT_EQ(Tracked::live, 0);

  // A table of size 0 (a value without storage) drops but returns nothing to the allocator.
  static int drops = 0;
  static const AnyTable ZERO = {[](void*) { ++drops; }, 0, 1, [](const void*) { return TypeId{1}; }};
  { BoxAny z = BoxAny::from_raw(reinterpret_cast<void*>(1), &ZERO); }
  EXPECT_EQ(drops, 1);
}

TEST(Arc, SharesAndReleasesOnce) {
  Tracked::reset();
  Option<Weak<Tracked>> w;
  {
    Arc<Tracked> a = Arc<Tracked>::make(1);
    Arc<Tracked> b = a;
    EXPECT_EQ(Arc<Tracked>::strong_count(a), 2u);
    EXPECT_TRUE(Arc<Tracked>::ptr_eq(a, b));
    EXPECT_EQ(Arc<Tracked>::get_mut(a), nullptr);
    w = Arc<Tracked>::downgrade(a);
    EXPECT_EQ(Arc<Tracked>::weak_count(a), 1u);
    Option<Arc<Tracked>> up = w->upgrade();
    ASSERT_TRUE(up.is_some());
    EXPECT_EQ((*up)->v, 1);
    // `a`, `b` and the upgraded `up` are the three owners; `w` adds nothing to the strong count.
    EXPECT_EQ(Arc<Tracked>::strong_count(a), 3u);
    EXPECT_EQ(Tracked::live, 1);
  }
  EXPECT_EQ(Tracked::live, 0);  // the value went with the last owner, the block stays for `w`
  EXPECT_TRUE(w->upgrade().is_none());
  EXPECT_EQ(w->strong_count(), 0u);

  Arc<Tracked> only = Arc<Tracked>::make(2);
  ASSERT_NE(Arc<Tracked>::get_mut(only), nullptr);
  {
    Arc<Tracked> other = only;
    EXPECT_TRUE(Arc<Tracked>::try_unwrap(std::move(other)).is_none());  // `other` keeps its share
    EXPECT_EQ(Arc<Tracked>::strong_count(other), 2u);
  }
  Option<Tracked> v = Arc<Tracked>::try_unwrap(std::move(only));
  ASSERT_TRUE(v.is_some());
  EXPECT_EQ(v->v, 2);
}

TEST(Arc, OverAlignedValuesAndRawRoundTrip) {
  struct alignas(64) Wide {
    int x;
  };
  Arc<Wide> a = Arc<Wide>::make(Wide{9});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.get()) % 64, 0u);
  // The temporary copy of `a` hands its share to `raw`, so the count stays at 2 until `back` takes
  // that share over.
  const Wide* raw = Arc<Wide>(a).into_raw();
  EXPECT_EQ(Arc<Wide>::strong_count(a), 2u);
  Arc<Wide> back = Arc<Wide>::from_raw(raw);
  EXPECT_EQ(back->x, 9);
  EXPECT_EQ(vrel_test::show<"{}">(Arc<int>::make(4)), "4");
}

}  // namespace
