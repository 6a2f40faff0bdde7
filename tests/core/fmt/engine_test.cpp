// The formatting engine on hand-built requests, laid out as compiled callers emit them.
#include "tests/support/sink.h"

#include <gtest/gtest.h>

using namespace vrel;
using namespace vrel::fmt;
using vrel_test::render;
using vrel_test::RecordingSink;

namespace {

// An argument that renders as its text and records the options it was given.
struct Probe {
  explicit Probe(Str t) : text(t) {}
  Str text;
  // The recorded fields are mutable because fmt receives the probe as a const reference.
  mutable u32 flags = 0;
  // Starts at 0 rather than the default space, so a fill that was never recorded cannot pass for
  // the default.
  mutable char32_t fill = 0;
  mutable Option<usize> width, precision;
  mutable Option<Alignment> align;
};

}  // namespace

template <>
struct vrel::fmt::Display<Probe> {
  // Options are copied before the text is written, so they are recorded even if the write then
  // fails.
  static fmt::Result fmt(const Probe& p, Formatter& f) {
    p.flags = f.flags();
    p.fill = f.fill();
    p.width = f.width();
    p.precision = f.precision();
    p.align = f.align();
    // Applies the width, precision and alignment to the text, so a test can check both the
    // recorded options and their visible effect.
    return f.pad(p.text);
  }
};

namespace {

constexpr ArgumentSpec spec(usize arg, CountSpec width = CountSpec::implied(),
                            CountSpec precision = CountSpec::implied(), char32_t fill = U' ', u32 flags = 0,
                            u8 align = ALIGN_UNKNOWN) {
  // ArgumentSpec takes the precision before the width, the reverse of this helper's parameters;
  // both have the same type, so the compiler would not notice a swap.
  return ArgumentSpec{arg, precision, width, fill, flags, align};
}

TEST(Engine, EmptyRequestWritesNothing) {
  RecordingSink sink;
  EXPECT_TRUE(fmt::write(sink, Arguments::new_const(Slice<Str>())).is_ok());
  EXPECT_EQ(sink.out, "");
  // Not even an empty string may be sent to the sink.
  EXPECT_EQ(sink.writes, 0u);
}

TEST(Engine, PiecesAndArgumentsInterleave) {
  Probe a("A"), b("B");
  ArgumentV1 args[] = {ArgumentV1::make<Display>(a), ArgumentV1::make<Display>(b)};
  // Each piece comes before the argument of the same index. Two pieces for two arguments therefore
  // end on B, while a third piece is written after it.
  const Str two[] = {"p0 ", " p1 "};
  EXPECT_EQ(render(Arguments::new_v1(two, args)), "p0 A p1 B");
  const Str three[] = {"p0 ", " p1 ", " p2"};
  EXPECT_EQ(render(Arguments::new_v1(three, args)), "p0 A p1 B p2");
  // Specs select arguments by index: one entry may be used twice, another not at all.
  const ArgumentSpec specs[] = {spec(1), spec(1)};
  EXPECT_EQ(render(Arguments::new_v1_formatted(three, args, specs)), "p0 B p1 B p2");
}

TEST(Engine, OnlyOneTrailingPieceIsWritten) {
  Probe a("A");
  ArgumentV1 args[] = {ArgumentV1::make<Display>(a)};
  const Str pieces[] = {"<", ">", "never"};
  EXPECT_EQ(render(Arguments::new_v1(pieces, args)), "<A>");
}

TEST(Engine, CountsComeFromUsizeEntriesOnly) {
  Probe p("x");
  usize w = 4, prec = 0;
  int not_a_count = 7;
  // The indexes matter below: 0 is the probe, 1 holds the width 4, 2 holds the precision 0, and 3
  // is an int made for display only.
  ArgumentV1 args[] = {ArgumentV1::make<Display>(p), ArgumentV1::from_usize(w), ArgumentV1::from_usize(prec),
                       ArgumentV1::make<Display>(not_a_count)};
  const Str pieces[] = {"[", "]"};

  const ArgumentSpec by_arg[] = {spec(0, CountSpec::param(1))};
  EXPECT_EQ(render(Arguments::new_v1_formatted(pieces, args, by_arg)), "[x   ]");
  EXPECT_EQ(p.width, Option<usize>(4));

  // The precision of 0 cuts the text to nothing, and the width of 3 then fills the field with
  // three spaces.
  const ArgumentSpec prec_arg[] = {spec(0, CountSpec::is(3), CountSpec::param(2))};
  EXPECT_EQ(render(Arguments::new_v1_formatted(pieces, args, prec_arg)), "[   ]");
  EXPECT_EQ(p.precision, Option<usize>(0));

  // An entry not made by from_usize is no count: the width counts as not given.
  const ArgumentSpec bogus[] = {spec(0, CountSpec::param(3))};
  EXPECT_EQ(render(Arguments::new_v1_formatted(pieces, args, bogus)), "[x]");
  EXPECT_TRUE(p.width.is_none());
}

TEST(Engine, SpecOptionsReachTheFormatterAndResetPerArgument) {
  Probe a("a"), b("b");
  ArgumentV1 args[] = {ArgumentV1::make<Display>(a), ArgumentV1::make<Display>(b)};
  const Str pieces[] = {"", ""};
  // The FLAG_ constants are bit positions, so each must be shifted before being combined.
  const u32 flags = (1u << FLAG_SIGN_PLUS) | (1u << FLAG_ALTERNATE);
  const ArgumentSpec specs[] = {spec(0, CountSpec::is(3), CountSpec::implied(), U'*', flags, ALIGN_CENTER), spec(1)};
  // Centring a in a width of 3 puts one star on each side. The b follows with no padding, because
  // its own spec sets no width and nothing carries over from the first.
  EXPECT_EQ(render(Arguments::new_v1_formatted(pieces, args, specs)), "*a*b");
  EXPECT_EQ(a.flags, flags);
  EXPECT_EQ(a.fill, U'*');
  EXPECT_EQ(a.align, Option<Alignment>(Alignment::Center));
  EXPECT_EQ(b.flags, 0u);
  EXPECT_EQ(b.fill, U' ');
  EXPECT_TRUE(b.align.is_none());
  EXPECT_TRUE(b.width.is_none());
}

TEST(Engine, FirstFailureEndsTheRequest) {
  Probe a("A"), b("B");
  ArgumentV1 args[] = {ArgumentV1::make<Display>(a), ArgumentV1::make<Display>(b)};
  const Str pieces[] = {"1", "2", "3"};
  for (size_t fail_after = 0; fail_after < 5; ++fail_after) {
    RecordingSink sink;
    sink.fail_after = fail_after;
    EXPECT_TRUE(fmt::write(sink, Arguments::new_v1(pieces, args)).is_err()) << fail_after;
    // The complete output is five writes of one character each, so a limit of N leaves exactly the
    // first N characters. With a limit of 3 the sink holds 1A2.
    EXPECT_EQ(sink.out, std::string("1A2B3").substr(0, fail_after));
  }
}

TEST(Engine, AsLiteral) {
  const Str one[] = {"only"};
  const Str two[] = {"a", "b"};
  // A literal exists only when there are no arguments and at most one piece; no pieces at all
  // count as the empty string.
  EXPECT_EQ(Arguments::new_const(one).as_literal(), Option<Str>(Str("only")));
  EXPECT_EQ(Arguments::new_const(Slice<Str>()).as_literal(), Option<Str>(Str("")));
  EXPECT_TRUE(Arguments::new_const(two).as_literal().is_none());
  int x = 1;
  ArgumentV1 args[] = {ArgumentV1::make<Display>(x)};
  EXPECT_TRUE(Arguments::new_v1(one, args).as_literal().is_none());
}

TEST(Engine, CapacityHint) {
  int x = 0;
  ArgumentV1 one_arg[] = {ArgumentV1::make<Display>(x)};
  const Str empty_then_two[] = {"", "ab"};
  const Str three_then_empty[] = {"abc", ""};
  const Str five[] = {"abcde"};
  const Str empty_then_sixteen[] = {"", "0123456789abcdef"};
  // With arguments, the hint is twice the total length of the pieces, so 3 gives 6 and 16 gives
  // 32. When the first piece is empty and the total is small, as with 2 here, the hint is 0.
  EXPECT_EQ(Arguments::new_v1(empty_then_two, one_arg).capacity_hint(), 0u);
  EXPECT_EQ(Arguments::new_v1(three_then_empty, one_arg).capacity_hint(), 6u);
  // Without arguments the length is known exactly, so it is not doubled.
  EXPECT_EQ(Arguments::new_const(five).capacity_hint(), 5u);
  EXPECT_EQ(Arguments::new_v1(empty_then_sixteen, one_arg).capacity_hint(), 32u);
}

TEST(Engine, DisplayOfArgumentsIgnoresOuterOptions) {
  int x = 42;
  ArgumentV1 inner_args[] = {ArgumentV1::make<Display>(x)};
  const Str inner_pieces[] = {"<", ">"};
  Arguments inner = Arguments::new_v1(inner_pieces, inner_args);
  ArgumentV1 outer_args[] = {ArgumentV1::make<Display>(inner)};
  const Str outer_pieces[] = {"[", "]"};
  const ArgumentSpec width10[] = {spec(0, CountSpec::is(10))};
  // The width of 10 is given to the nested request as a whole and is dropped; <42> is shorter than
  // 10 and still gets no padding.
  EXPECT_EQ(render(Arguments::new_v1_formatted(outer_pieces, outer_args, width10)), "[<42>]");
}

TEST(Engine, SinkDefaults) {
  RecordingSink sink;
  // Calls go through the Write base, so this covers the interface that code with only a Write&
  // sees.
  Write& w = sink;
  EXPECT_TRUE(w.write_char(U'é').is_ok());
  EXPECT_TRUE(w.write_char(U'😀').is_ok());
  int x = 7;
  ArgumentV1 args[] = {ArgumentV1::make<Display>(x)};
  const Str pieces[] = {"=", ""};
  EXPECT_TRUE(w.write_fmt(Arguments::new_v1(pieces, args)).is_ok());
  EXPECT_EQ(sink.out, "é😀=7");
}

}  // namespace
