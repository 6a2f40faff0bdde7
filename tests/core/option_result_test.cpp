// Option and Result: access, the unwrap panics, propagation, and their layout.
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/core/infallible.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

using namespace vrel;
using vrel_test::show;

namespace {

// Exercises `Option` and `Result` with a small error type whose equality lets tests compare errors
// and whose `Debug` form shows up in panic messages. Compile-time assertions fix the layout, then
// the tests cover access, ownership, the panics of `unwrap` and `expect`, and early return through
// `VREL_TRY`. The unnamed namespace is closed and reopened around the `Debug` specialization,
// which has to be declared in a namespace enclosing `vrel::fmt`.
struct Code {
  int n;
  bool operator==(const Code&) const = default;
};

}  // namespace

template <>
struct vrel::fmt::Debug<Code> {
  static fmt::Result fmt(const Code& c, fmt::Formatter& f) { return f.debug_tuple("Code").field(c.n).finish(); }
};

namespace {

static_assert(std::is_trivially_copyable_v<Option<int>>);
static_assert(std::is_trivially_copyable_v<Result<int, Code>>);
static_assert(!std::is_trivially_copyable_v<Option<std::string>>);
// An optional reference has to fit in one pointer, which leaves no room for a separate flag
// marking `None`.
static_assert(sizeof(Option<int&>) == sizeof(int*));

TEST(Option, Access) {
  Option<int> some = Some(3);
  Option<int> none = None;
  EXPECT_TRUE(some.is_some());
  EXPECT_TRUE(none.is_none());
  EXPECT_EQ(some.unwrap(), 3);
  EXPECT_EQ(none.unwrap_or(7), 7);
  EXPECT_EQ(some.map([](int v) { return v * 2; }), Option<int>(6));
  EXPECT_EQ(none.map([](int v) { return v * 2; }), None);
  // `take` moves the value out and leaves `None` behind; the earlier `unwrap` and `map` left
  // `some` filled.
  Option<int> taken = some.take();
  EXPECT_EQ(taken, Option<int>(3));
  EXPECT_TRUE(some.is_none());
  int x = 4;
  // The option refers to `x` and holds no copy, so assigning through it changes `x`, while
  // `cloned` yields an independent `Option<int>`.
  Option<int&> r = x;
  *r = 5;
  EXPECT_EQ(x, 5);
  EXPECT_EQ(r.cloned(), Option<int>(5));
}

TEST(Option, OwnsNonTrivialValues) {
  Option<std::string> a = std::string(100, 'a');
  Option<std::string> b = a;
  // Clearing the source shows that `b` holds its own string.
  a = None;
  EXPECT_EQ(b.unwrap(), std::string(100, 'a'));
  Option<std::string> c = std::move(b);
  EXPECT_EQ(c.unwrap().size(), 100u);
  // `replace` returns the old value and stores the new one.
  EXPECT_EQ(c.replace("x"), Option<std::string>(std::string(100, 'a')));
  EXPECT_EQ(c.unwrap(), "x");
}

TEST(Option, UnwrapPanics) {
  Option<int> none = None;
  VREL_EXPECT_PANIC((void)none.unwrap(), "called `Option::unwrap()` on a `None` value");
  VREL_EXPECT_PANIC((void)none.expect("needed a value"), "needed a value");
}

// The `unwrap` call and `__LINE__` must stay on one source line, or the expected number no longer
// matches the reported one; hence the formatter is switched off around them.
TEST(Option, PanicReportsTheCallersLine) {
  Option<int> none = None;
  // clang-format off
  EXPECT_DEATH((void)none.unwrap(), "option_result_test.cpp:" + std::to_string(__LINE__) + ":");
  // clang-format on
}

TEST(Result, Access) {
  Result<int, Code> ok = Ok(1);
  Result<int, Code> err = Err(Code{2});
  EXPECT_TRUE(ok.is_ok());
  EXPECT_TRUE(err.is_err());
  EXPECT_EQ(ok.unwrap(), 1);
  EXPECT_EQ(err.unwrap_err(), Code{2});
  EXPECT_EQ(std::move(err).unwrap_or(9), 9);
  EXPECT_EQ(ok.ok(), Option<int>(1));
  // `map` changes only the value type and `map_err` below only the error type; the other side
  // keeps its type.
  Result<std::string, Code> mapped = Result<int, Code>(Ok(5)).map([](int v) { return std::to_string(v); });
  EXPECT_EQ(mapped.unwrap(), "5");
  Result<int, int> remapped = Result<int, Code>(Err(Code{4})).map_err([](Code c) { return c.n; });
  EXPECT_EQ(remapped.unwrap_err(), 4);
}

TEST(Result, UnwrapPanicsWithTheErrorsDebug) {
  Result<int, Code> err = Err(Code{2});
  VREL_EXPECT_PANIC((void)err.unwrap(), "called `Result::unwrap()` on an `Err` value: Code(2)");
  VREL_EXPECT_PANIC((void)std::move(err).expect("opening"), "opening: Code(2)");
  Result<int, Code> ok = Ok(8);
  VREL_EXPECT_PANIC((void)ok.unwrap_err(), "called `Result::unwrap_err()` on an `Ok` value: 8");
}

Result<int, Code> parse_digit(char c) {
  if (c >= '0' && c <= '9') return Ok(c - '0');
  return Err(Code{c});
}

// `VREL_TRY` yields the value or returns the failure from this function at once. For "3x" `a` is 3
// and the second call returns `Code{'x'}`; for "y4" the second character is never read. An empty
// string therefore fails on its terminator without reading past it.
Result<int, Code> sum_two(const char* s) {
  int a = VREL_TRY(parse_digit(s[0]));
  int b = VREL_TRY(parse_digit(s[1]));
  return Ok(a + b);
}

// `None` comes back both for an empty input, through the early return, and for an odd number.
Option<int> first_even(Option<int> v) {
  int x = VREL_TRY(v);
  return x % 2 == 0 ? Option<int>(x) : None;
}

TEST(Try, PropagatesTheFirstFailure) {
  EXPECT_EQ(sum_two("34").unwrap(), 7);
  EXPECT_EQ(sum_two("3x").unwrap_err(), Code{'x'});
  EXPECT_EQ(sum_two("y4").unwrap_err(), Code{'y'});
  EXPECT_EQ(first_even(Option<int>(4)), Option<int>(4));
  EXPECT_EQ(first_even(None), None);
}

TEST(Debug, OptionAndResult) {
  Result<int, Code> ok = Ok(1);
  Result<int, Code> err = Err(Code{2});
  EXPECT_EQ(show<"{:?} {:?} {:?} {:?}">(Option<int>(1), Option<int>(), ok, err), "Some(1) None Ok(1) Err(Code(2))");
}

TEST(Infallible, HasNoValuesButFillsTheErrorSide) {
  static_assert(!std::is_default_constructible_v<Infallible>);
  static_assert(fmt::Implements<fmt::Display, Infallible> && fmt::Implements<fmt::Debug, Infallible>);
  Result<u32, Infallible> r = Ok(7u);
  ASSERT_TRUE(r.is_ok());
  EXPECT_EQ(r.unwrap(), 7u);
  EXPECT_EQ(show<"{:?}">(r), "Ok(7)");
}

}  // namespace
