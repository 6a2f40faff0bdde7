// The structure builders in their one-line and pretty forms.
#include "tests/support/panic.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace vrel;
using namespace vrel::fmt;
using vrel_test::show;
using vrel_test::RecordingSink;

namespace {

// Checks the struct, tuple, list, set and map builders in one-line and pretty form. Small local
// types each get a Debug specialization that drives one builder, and the tests render them with
// {:?} or {:#?} and compare the whole text. The specializations sit outside the unnamed namespace
// because they specialize a template of vrel::fmt. Later tests cover wrong call orders, write
// errors and the indenting adapter on its own.
struct Point {
  int x, y;
};
struct Empty {};
struct Opaque {};
struct Wrapper {
  int v;
};
struct Anon {
  int v;
};
struct Unit0 {};
struct Ints {
  std::vector<int> v;
};
struct IntSet {
  std::vector<int> v;
};
struct PointMap {
  std::vector<std::pair<Point, int>> v;
};
// A map whose builder is driven by hand: `step` says which call comes next.
struct MapMisuse {
  // 0 gives two keys in a row, 1 gives a value without a key, and anything else finishes with a
  // key that has no value.
  int step;
};

}  // namespace

template <>
struct vrel::fmt::Debug<Point> {
  static fmt::Result fmt(const Point& p, Formatter& f) {
    return f.debug_struct("Point").field("x", p.x).field("y", p.y).finish();
  }
};
template <>
struct vrel::fmt::Debug<Empty> {
  static fmt::Result fmt(const Empty&, Formatter& f) { return f.debug_struct("Empty").finish(); }
};
template <>
struct vrel::fmt::Debug<Opaque> {
  // No field is added, so this shows what finish_non_exhaustive writes when the struct is
  // otherwise empty.
  static fmt::Result fmt(const Opaque&, Formatter& f) { return f.debug_struct("Opaque").finish_non_exhaustive(); }
};
template <>
struct vrel::fmt::Debug<Wrapper> {
  static fmt::Result fmt(const Wrapper& w, Formatter& f) {
    return f.debug_struct("Wrapper").field("v", w.v).finish_non_exhaustive();
  }
};
template <>
struct vrel::fmt::Debug<Anon> {
  // The empty name makes this an unnamed tuple. With a single field it renders as (5,), where the
  // comma tells it apart from a parenthesized value.
  static fmt::Result fmt(const Anon& a, Formatter& f) { return f.debug_tuple("").field(a.v).finish(); }
};
template <>
struct vrel::fmt::Debug<Unit0> {
  static fmt::Result fmt(const Unit0&, Formatter& f) { return f.debug_tuple("Unit0").finish(); }
};
template <>
struct vrel::fmt::Debug<Ints> {
  static fmt::Result fmt(const Ints& l, Formatter& f) { return f.debug_list().entries(l.v).finish(); }
};
template <>
struct vrel::fmt::Debug<IntSet> {
  static fmt::Result fmt(const IntSet& s, Formatter& f) { return f.debug_set().entries(s.v).finish(); }
};
template <>
struct vrel::fmt::Debug<PointMap> {
  // Each pair becomes one entry, with first as the key and second as the value.
  static fmt::Result fmt(const PointMap& m, Formatter& f) { return f.debug_map().entries(m.v).finish(); }
};
template <>
struct vrel::fmt::Debug<MapMisuse> {
  static fmt::Result fmt(const MapMisuse& m, Formatter& f) {
    DebugMap map = f.debug_map();
    // The second key call arrives while the first entry still lacks its value, so the panic comes
    // before finish is reached.
    if (m.step == 0) return map.key(1).key(2).finish();
    if (m.step == 1) return map.value(1).finish();
    return map.key(1).finish();
  }
};

namespace {

TEST(DebugStruct, OneLineAndPretty) {
  EXPECT_EQ(show<"{:?}">(Point{1, 2}), "Point { x: 1, y: 2 }");
  EXPECT_EQ(show<"{:#?}">(Point{1, 2}), "Point {\n    x: 1,\n    y: 2,\n}");
  // Without fields the name stands alone: no braces and, in pretty form, no line breaks.
  EXPECT_EQ(show<"{:?}|{:#?}">(Empty{}, Empty{}), "Empty|Empty");
}

TEST(DebugStruct, NonExhaustive) {
  // Unlike Empty, a struct with no fields still gets braces here, because they have to hold the
  // two dots.
  EXPECT_EQ(show<"{:?}">(Opaque{}), "Opaque { .. }");
  EXPECT_EQ(show<"{:#?}">(Opaque{}), "Opaque {\n    ..\n}");
  EXPECT_EQ(show<"{:?}">(Wrapper{3}), "Wrapper { v: 3, .. }");
  EXPECT_EQ(show<"{:#?}">(Wrapper{3}), "Wrapper {\n    v: 3,\n    ..\n}");
}

TEST(DebugTuple, Forms) {
  EXPECT_EQ(show<"{:?}">(Anon{5}), "(5,)");
  EXPECT_EQ(show<"{:#?}">(Anon{5}), "(\n    5,\n)");
  // Option renders as a named tuple, so a single field gets no trailing comma in the one-line
  // form.
  EXPECT_EQ(show<"{:?}">(Option<int>(5)), "Some(5)");
  EXPECT_EQ(show<"{:?}">(Unit0{}), "Unit0");
}

TEST(DebugList, Forms) {
  EXPECT_EQ(show<"{:?}">(Ints{{1, 2, 3}}), "[1, 2, 3]");
  // An empty list stays on one line in pretty form too.
  EXPECT_EQ(show<"{:?}|{:#?}">(Ints{}, Ints{}), "[]|[]");
  EXPECT_EQ(show<"{:#?}">(Ints{{1, 2}}), "[\n    1,\n    2,\n]");
  EXPECT_EQ(show<"{:?}">(IntSet{{1, 2}}), "{1, 2}");
}

TEST(DebugMap, Forms) {
  PointMap m{{{Point{1, 2}, 3}, {Point{4, 5}, 6}}};
  EXPECT_EQ(show<"{:?}">(m), "{Point { x: 1, y: 2 }: 3, Point { x: 4, y: 5 }: 6}");
  // A multi-line key keeps its indentation and its value continues the same line.
  EXPECT_EQ(show<"{:#?}">(PointMap{{{Point{1, 2}, 3}}}), "{\n    Point {\n        x: 1,\n        y: 2,\n    }: 3,\n}");
  EXPECT_EQ(show<"{:?}">(PointMap{}), "{}");
}

TEST(DebugPretty, NestingIndentsOncePerLevel) {
  Option<Option<Point>> nested = Option<Point>(Point{1, 2});
  // Each level adds four spaces to everything inside it, so the fields of Point end up twelve
  // spaces in: two Some levels and the struct's own.
  EXPECT_EQ(show<"{:#?}">(nested), "Some(\n    Some(\n        Point {\n            x: 1,\n            y: 2,\n        },\n    ),\n)");
}

TEST(DebugMap, MisusePanics) {
  VREL_EXPECT_PANIC(show<"{:?}">(MapMisuse{0}), "attempted to begin a new map entry without completing the previous one");
  VREL_EXPECT_PANIC(show<"{:?}">(MapMisuse{1}), "attempted to format a map value before its key");
  VREL_EXPECT_PANIC(show<"{:?}">(MapMisuse{2}), "attempted to finish a map with a partial entry");
}

TEST(Builders, ErrorsStickAndLaterCallsDoNothing) {
  // Every limit from 0 to 7 must produce an error with exactly that many writes counted, so the
  // full text of Point{1, 2} has to take more than seven writes. Shortening that output may
  // require a lower bound here.
  for (size_t fail_after = 0; fail_after < 8; ++fail_after) {
    RecordingSink sink;
    sink.fail_after = fail_after;
    EXPECT_TRUE(vrel::fmt::write<"{:?}">(sink, Point{1, 2}).is_err());
    EXPECT_EQ(sink.writes, fail_after);
  }
  // A map that failed on its first write does not panic on its partial entry.
  RecordingSink sink;
  // MapMisuse{2} panics in finish when the sink accepts writes; here the earlier error has to win
  // over that check.
  sink.fail_after = 0;
  EXPECT_TRUE(vrel::fmt::write<"{:?}">(sink, MapMisuse{2}).is_err());
}

TEST(PadAdapter, IndentsEveryLine) {
  RecordingSink sink;
  PadAdapterState state;
  PadAdapter pad(sink, state);
  ASSERT_TRUE(pad.write_str("a\nb").is_ok());
  // The c continues the line that b began in the previous call, so it gets no indent. The line
  // position therefore has to survive between calls. The empty line between the two breaks still
  // receives its four spaces.
  ASSERT_TRUE(pad.write_str("c\n\nd").is_ok());
  EXPECT_EQ(sink.out, "    a\n    bc\n    \n    d");
}

}  // namespace
