// The compile-time format front: what it emits for each form of the grammar.
#include "tests/support/sink.h"

#include <gtest/gtest.h>

using namespace vrel;
using namespace vrel::fmt;
using vrel_test::show;

namespace {

struct Shape {
  usize pieces;
  bool has_specs;
  usize entries;
};

template <FormatString S, class... A>
Shape shape_of(const A&... a) {
  return with_args<S>(
      [](const Arguments& args) {
        return Shape{args.pieces().len(), args.specs().is_some(), args.args().len()};
      },
      a...);
}

TEST(Front, LiteralsAndEscapes) {
  EXPECT_EQ(show<"">(), "");
  EXPECT_EQ(show<"plain">(), "plain");
  EXPECT_EQ(show<"{{}} {{{}}}">(1), "{} {1}");
  EXPECT_EQ(show<"a{}b{}c">(1, 2), "a1b2c");
  EXPECT_EQ(show<"{}{}">(1, 2), "12");
}

TEST(Front, PlainRequestsCarryNoSpecs) {
  Shape s = shape_of<"x = {}, y = {:?}">(1, 2);
  EXPECT_EQ(s.pieces, 2u);
  EXPECT_FALSE(s.has_specs);
  EXPECT_EQ(s.entries, 2u);
  // A request that starts with an argument has an empty first piece.
  s = shape_of<"{} tail">(1);
  EXPECT_EQ(s.pieces, 2u);
  // Options, reordering or reuse need specs.
  EXPECT_TRUE(shape_of<"{:5}">(1).has_specs);
  EXPECT_TRUE((shape_of<"{1} {0}">(1, 2).has_specs));
  Shape reuse = shape_of<"{0} {0:?} {0}">(1);
  EXPECT_TRUE(reuse.has_specs);
  EXPECT_EQ(reuse.entries, 2u);  // one entry per (argument, interface)
}

// A formatter handed to `write` as the sink gets a nested request with fresh options: its own
// width does not pad the nested arguments.
struct Nested {};

}  // namespace

template <>
struct vrel::fmt::Display<Nested> {
  static fmt::Result fmt(const Nested&, fmt::Formatter& f) { return fmt::write<"[{}|{}]">(f, "ab", 7); }
};

namespace {

TEST(Front, FormatterAsSinkStartsFresh) {
  EXPECT_EQ(show<"{:>9}">(Nested{}), "[ab|7]");
  EXPECT_EQ(show<"{:+05}">(Nested{}), "[ab|7]");
}

TEST(Front, Positional) {
  EXPECT_EQ(show<"{1} {0} {1}">("a", "b"), "b a b");
  EXPECT_EQ(show<"{} {0} {}">("a", "b"), "a a b");
}

TEST(Front, FillAlignSignAlternateZero) {
  EXPECT_EQ(show<"[{:>4}][{:<4}][{:^4}]">("a", "b", "c"), "[   a][b   ][ c  ]");
  EXPECT_EQ(show<"[{:*^5}][{:→>3}]">("a", "b"), "[**a**][→→b]");
  EXPECT_EQ(show<"{:+} {:+} {:05} {:+05}">(5, -5, -5, 5), "+5 -5 -0005 +0005");
  EXPECT_EQ(show<"{:<05}">(7), "00007");
}

TEST(Front, FlagsReachTheFormatter) {
  u32 flags = with_args<"{:+#0?}">(
      [](const Arguments& a) { return (*a.specs())[0].flags; }, 1);
  EXPECT_EQ(flags, (1u << FLAG_SIGN_PLUS) | (1u << FLAG_ALTERNATE) | (1u << FLAG_SIGN_AWARE_ZERO_PAD));
  EXPECT_EQ(with_args<"{:-}">([](const Arguments& a) { return (*a.specs())[0].flags; }, 1), 1u << FLAG_SIGN_MINUS);
  EXPECT_EQ(with_args<"{:x?}">([](const Arguments& a) { return (*a.specs())[0].flags; }, 1), 1u << FLAG_DEBUG_LOWER_HEX);
  EXPECT_EQ(with_args<"{:X?}">([](const Arguments& a) { return (*a.specs())[0].flags; }, 1), 1u << FLAG_DEBUG_UPPER_HEX);
}

TEST(Front, WidthAndPrecisionForms) {
  usize w = 6, p = 2;
  EXPECT_EQ(show<"[{:6}]">("ab"), "[ab    ]");
  EXPECT_EQ(show<"[{:1$}]">("ab", w), "[ab    ]");
  EXPECT_EQ(show<"[{:.1$}]">("abcdef", p), "[ab]");
  EXPECT_EQ(show<"[{:>1$.2$}]">("abcdef", w, p), "[    ab]");
  // `.*` takes the precision first, then the value.
  EXPECT_EQ(show<"[{:.*}] [{}]">(p, "abcdef", "z"), "[ab] [z]");
  // Counts of any unsigned type.
  EXPECT_EQ(show<"[{:1$}]">("ab", 4u), "[ab  ]");
  // `0$` is a width argument, not the zero flag.
  EXPECT_EQ(show<"[{1:0$}]">(w, "ab"), "[ab    ]");
}

TEST(Front, SpecTablesAreTheCompiledForm) {
  usize w = 3;
  ArgumentSpec s = with_args<"{1:*<0$.5}">([](const Arguments& a) { return (*a.specs())[0]; }, w, "x");
  EXPECT_EQ(s.fill, U'*');
  EXPECT_EQ(s.align, ALIGN_LEFT);
  EXPECT_EQ(s.width.tag, CountSpec::Param);
  EXPECT_EQ(s.precision.tag, CountSpec::Is);
  EXPECT_EQ(s.precision.value, 5u);
  Arguments::new_const(Slice<Str>());
}

TEST(Front, PanicMacrosFormat) {
  EXPECT_DEATH(VREL_PANIC("bad value {} of {:?}", 3, "x"), "panicked at 'bad value 3 of \"x\"', ");
  EXPECT_DEATH(VREL_PANIC("just text"), "panicked at 'just text', .*front_test.cpp:");
  EXPECT_DEATH(VREL_ASSERT_EQ(1 + 1, 3), "assertion failed: `\\(left == right\\)`\n  left: `2`,\n right: `3`");
  EXPECT_DEATH(VREL_ASSERT_NE(2, 2), "assertion failed: `\\(left != right\\)`");
  VREL_ASSERT_EQ(2, 2);
}

}  // namespace
