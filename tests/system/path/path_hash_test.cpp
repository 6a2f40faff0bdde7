// Paths hash by their components: the spellings of one path hash alike, different paths and
// different splits of a pair of paths do not; owned paths are found by borrowed ones.
#include "vrel/core/hash/sip.h"
#include "vrel/system/collections/hash/map.h"
#include "vrel/system/path/path.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using namespace vrel;

template <class T>
u64 sip(const T& v) {
  hash::SipHasher13 h(5, 6);
  hash::Hash<T>::hash(v, h);
  return h.finish();
}

TEST(PathHash, EqualPathsHashAlikeAndOthersDiffer) {
  struct Case {
    Str a;
    Str b;
  };
  const Case same[] = {{"a/b", "a//b"}, {"a/b", "a/./b/"}, {"/x/y", "//x///y/."}, {"./a", "./a/"}, {"", ""}};
  for (const Case& c : same) {
    ASSERT_TRUE(Path(c.a) == Path(c.b)) << c.a.data();
    EXPECT_EQ(sip(Path(c.a)), sip(Path(c.b))) << c.a.data();
  }
  const Case differ[] = {{"a/b", "a/bc"}, {"/a", "a"}, {"a/..", "a"}, {"./a", "a"}, {"a/b", "ab"}};
  for (const Case& c : differ) {
    ASSERT_FALSE(Path(c.a) == Path(c.b)) << c.a.data();
    EXPECT_NE(sip(Path(c.a)), sip(Path(c.b))) << c.a.data();
  }
  using Two = std::pair<Path, Path>;
  EXPECT_NE(sip(Two(Path("a"), Path("b/c"))), sip(Two(Path("a/b"), Path("c"))));
  EXPECT_EQ(sip(PathBuf::from(Path("a//b"))), sip(Path("a/b")));
}

TEST(PathHash, OwnedPathsAreFoundByBorrowedOnes) {
  collections::HashMap<PathBuf, int> m;
  m.insert(PathBuf::from(Path("/usr/lib")), 1);
  EXPECT_EQ(*m.get(Path("/usr//lib/")), 1);
  EXPECT_FALSE(m.contains_key(Path("/usr")));
}

}  // namespace
