// Random paths over the pieces "a", ".", "/" and "..": the component grammar agrees with
// itself from both ends and in any interleaving (with what remains reading as what is still to
// come), a file name joined back to its parent gives the same path, and path comparison agrees
// with comparing component lists.
#include "tests/support/sink.h"
#include "vrel/system/path/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <random>
#include <string>
#include <vector>

using namespace vrel;
using path::Component;

namespace {

std::string random_path(std::mt19937& rng) {
  static const char* const PIECES[] = {"a", ".", "/", ".."};
  std::string s;
  const int n = static_cast<int>(rng() % 10);
  for (int i = 0; i < n; ++i) s += PIECES[rng() % 4];
  return s;
}

Path as_path(const std::string& s) { return Path::from_bytes(Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size())); }

std::vector<Component> forward(Path p) {
  std::vector<Component> v;
  for (Component c : p.components()) v.push_back(c);
  return v;
}

TEST(PathProperty, GrammarFromBothEnds) {
  std::mt19937 rng(20240618);
  for (int round = 0; round < 4000; ++round) {
    const std::string s = random_path(rng);
    SCOPED_TRACE("path \"" + s + "\"");
    const Path p = as_path(s);
    const std::vector<Component> fwd = forward(p);

    std::vector<Component> back;
    path::Components c = p.components();
    for (auto x = c.next_back(); x.is_some(); x = c.next_back()) back.insert(back.begin(), *x);
    EXPECT_EQ(back, fwd);

    Option<OsStr> name = p.file_name();
    if (name.is_some()) {
      ASSERT_TRUE(p.parent().is_some());
      EXPECT_TRUE(p.parent()->join(Path(*name)) == p);
    }
  }
}

TEST(PathProperty, InterleavedEndsYieldTheSameSequence) {
  std::mt19937 rng(7);
  for (int round = 0; round < 4000; ++round) {
    const std::string s = random_path(rng);
    SCOPED_TRACE("path \"" + s + "\"");
    const Path p = as_path(s);
    const std::vector<Component> fwd = forward(p);
    std::vector<Component> front_part, back_part;
    path::Components m = p.components();
    for (;;) {
      const bool from_front = rng() & 1;
      Option<Component> x = from_front ? m.next() : m.next_back();
      if (x.is_none()) {
        // One end is done: so is the other.
        EXPECT_TRUE(m.next().is_none());
        EXPECT_TRUE(m.next_back().is_none());
        break;
      }
      if (from_front)
        front_part.push_back(*x);
      else
        back_part.insert(back_part.begin(), *x);
      // What remains reads as the components still to come.
      std::vector<Component> rest = forward(m.as_path());
      std::vector<Component> want(fwd.begin() + static_cast<long>(front_part.size()),
                                  fwd.end() - static_cast<long>(back_part.size()));
      EXPECT_EQ(rest, want);
    }
    std::vector<Component> all = front_part;
    all.insert(all.end(), back_part.begin(), back_part.end());
    EXPECT_EQ(all, fwd);
  }
}

TEST(PathProperty, EqualityAndOrderFollowComponents) {
  std::mt19937 rng(99);
  for (int round = 0; round < 4000; ++round) {
    std::string a = random_path(rng), b = random_path(rng);
    // Often a respelling of the same path, so that equal pairs are common.
    if (rng() % 2) {
      b = a;
      const int edits = static_cast<int>(rng() % 3);
      for (int e = 0; e < edits; ++e) {
        const size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
        if (at > 0 && b[at - 1] == '/') b.insert(at, (rng() & 1) ? "/" : "./");
        else if (at == b.size()) b += "/";
      }
    }
    SCOPED_TRACE("\"" + a + "\" vs \"" + b + "\"");
    const std::vector<Component> ca = forward(as_path(a)), cb = forward(as_path(b));
    EXPECT_EQ(as_path(a) == as_path(b), ca == cb);
    const auto want = std::lexicographical_compare_three_way(ca.begin(), ca.end(), cb.begin(), cb.end());
    EXPECT_EQ(as_path(a) <=> as_path(b), want);
  }
}

}  // namespace
