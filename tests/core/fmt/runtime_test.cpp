// Run-time format strings: the same output as the compile-time front for every form of the
// grammar, the error values for everything the front rejects at build time, and nothing
// written before a string is known to be good.
#include "tests/support/sink.h"
#include "vrel/core/fmt/runtime.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;
using namespace vrel::fmt;
using vrel_test::show;
using Kind = RuntimeFormatError::Kind;

namespace {

// Has no `Display`, yet a call that passes it still compiles: the lack shows up as
// `NotImplemented` when the placeholder is checked at run time.
struct NoDisplay {};

// An error comes back as text, so a request that fails where the compile-time form succeeds shows
// up as a readable mismatch in `SAME` instead of ending the test.
template <class... A>
std::string rt(const char* format, const A&... a) {
  vrel_test::RecordingSink sink;
  vrel::Result<Unit, RuntimeFormatError> r = write_runtime(sink, Str::from_raw_parts(format, std::strlen(format)), a...);
  if (r.is_err()) return "<error " + show<"{:?}">(r.unwrap_err()) + ">";
  return sink.out;
}

template <class... A>
RuntimeFormatError rt_err(const char* format, const A&... a) {
  vrel_test::RecordingSink sink;
  vrel::Result<Unit, RuntimeFormatError> r = write_runtime(sink, Str::from_raw_parts(format, std::strlen(format)), a...);
  EXPECT_TRUE(r.is_err()) << format;
  EXPECT_EQ(sink.out, "") << format;  // nothing written before the verdict
  // After an unexpected success there is no error to unwrap, so a filler value is returned that
  // matches no row of the table below; the EXPECT above has already recorded the failure.
  return r.is_err() ? r.unwrap_err() : RuntimeFormatError(Kind::Write, 999);
}

// The run-time rendering must match the compile-time one, string for string.
#define SAME(fmtstr, ...) EXPECT_EQ(rt(fmtstr __VA_OPT__(, ) __VA_ARGS__), show<fmtstr>(__VA_ARGS__)) << fmtstr

// `SAME` has to be a macro because the literal is used twice, as an ordinary argument for `rt` and
// as a template argument for `show`, which a function parameter could not supply.
TEST(RuntimeFormat, AgreesWithTheCompileTimeFront) {
  const Str s = "h\u00e9llo";
  const u32 u = 42;
  const i64 neg = -7;
  const double d = 3.14159;
  // Counts must be of an unsigned type. In the request with `.*` the arguments are d, w, p, d: the
  // first placeholder takes 0, `.*` takes 1 as precision and 2 as value, and the last takes 3
  // while naming 1 and 2 again as its counts.
  const usize w = 9, p = 2;
  SAME("");
  SAME("plain text");
  SAME("{{}} {{{}}}", u);
  SAME("}}{{", );
  SAME("{} and {}", s, u);
  SAME("{1} {0} {1}", s, u);
  SAME("[{:>8}|{:<8}|{:^8}]", s, s, s);
  SAME("[{:*^9}] [{:\u00e9>7}]", u, neg);
  SAME("{:+} {:08.3} {:#x} {:#X} {:o} {:#b}", u, d, u, u, u, u);
  SAME("{:e} {:E} {:?} {:x?} {:#?}", d, d, s, u, neg);
  SAME("{:.3} {:.0}", s, s);
  SAME("[{:1$}] [{:.*}] [{:>1$.2$}]", d, w, p, d);
  SAME("{0:>1$}", u, w);
  SAME("{:?} {:?}", U'\u00e9', true);
  // More placeholders and escapes than one request holds: rendered as several.
  SAME("{}{{{}}}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{} {{end}}", u, u, u, u, u, u, u, u, u, u, u, u, u, u, u, u, u, u,
       u, u, u);
}

TEST(RuntimeFormat, RejectsWhatTheFrontRejects) {
  const u32 u = 1;
  // The value would do as a width; it is the signed type that gets it refused.
  const i32 signed_width = 3;
  const Str s = "x";
  struct Case {
    RuntimeFormatError got;
    Kind kind;
    // A byte offset into the string, except for `UnusedArgument`, where it is the index of the
    // first argument left over. So 19 pairs of braces put the stray `}` at byte 38, while 18
    // placeholders with 19 arguments report 18.
    usize position;
  };
  // Each `rt_err` runs while the array is being built, so its own checks, that the call failed and
  // the sink stayed empty, cover every row before the loop compares kinds and positions.
  const Case cases[] = {
      {rt_err("a}b"), Kind::UnmatchedClose, 1},
      {rt_err("ab{", u), Kind::Unterminated, 2},
      {rt_err("{:>5", u), Kind::Unterminated, 0},
      {rt_err("{:q}", u), Kind::UnknownTrait, 2},
      {rt_err("{:xx}", u), Kind::UnknownTrait, 2},
      {rt_err("{:5 }", u), Kind::BadSpec, 3},
      {rt_err("{:99999999999999999999999}", u), Kind::BadSpec, 0},
      {rt_err("{name}", u), Kind::NamedArgument, 1},
      {rt_err("{:w$}", u), Kind::NamedArgument, 2},
      {rt_err("{:.}", u), Kind::MissingPrecision, 3},
      {rt_err("{:{>3}", u), Kind::BadFill, 2},
      {rt_err("{} {}", u), Kind::MissingArgument, 3},
      {rt_err("{3}", u), Kind::MissingArgument, 0},
      {rt_err("{:1$}", u), Kind::MissingArgument, 0},
      {rt_err("{}", u, s), Kind::UnusedArgument, 1},
      {rt_err("{}", NoDisplay{}), Kind::NotImplemented, 0},
      {rt_err("{:x}", s), Kind::NotImplemented, 0},
      {rt_err("{:1$}", u, signed_width), Kind::CountNotUnsigned, 0},
      {rt_err("{:.*}", s, s), Kind::CountNotUnsigned, 0},
      // A late error in a string longer than one request: still nothing written.
      {rt_err("{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}}", u, u, u, u, u, u, u, u, u, u, u, u, u, u, u, u, u, u, u),
       Kind::UnmatchedClose, 38},
      {rt_err("{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}", u, u, u, u, u, u, u, u, u, u, u, u, u, u, u, u, u, u, u),
       Kind::UnusedArgument, 18},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.kind(), c.kind) << show<"{:?}">(c.got);
    EXPECT_EQ(c.got.position(), c.position) << show<"{:?}">(c.got);
  }
  // `Display` words the position by kind, as a byte for a bad string and as an argument index for
  // an unused argument; `Debug` shows the bare number.
  EXPECT_EQ(show<"{}">(rt_err("a}b")), "invalid format string: unmatched `}` found at byte 1");
  EXPECT_EQ(show<"{}">(rt_err("{}", u, u)), "argument 1 never used");
  EXPECT_EQ(show<"{:?}">(rt_err("{}")), "RuntimeFormatError { kind: MissingArgument, position: 0 }");
}

TEST(RuntimeFormat, SinkFailureAndTooManyArguments) {
  vrel_test::RecordingSink sink;
  // Lets one write through: "a" arrives and the write for the first argument fails. The string
  // itself is valid, so this error comes from rendering and, unlike a rejected string, can leave
  // output behind.
  sink.fail_after = 1;
  vrel::Result<Unit, RuntimeFormatError> r = write_runtime(sink, "a{}b{}", 1, 2);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.unwrap_err().kind(), Kind::Write);
  EXPECT_EQ(sink.out, "a");  // what was written stays written
  EXPECT_EQ(show<"{}">(r.unwrap_err()), "an error occurred when formatting an argument");

  const u8 one = 1;
  // One more than the limit, all the same valid value, so that only the count can be at fault.
  RuntimeArg many[MAX_RUNTIME_ARGS + 1];
  for (RuntimeArg& a : many) a = RuntimeArg::of(one);
  vrel_test::RecordingSink quiet;
  // Passes the arguments as a ready-made slice. With a single placeholder the others are unused as
  // well, so this also fixes the precedence: the count is reported, not `UnusedArgument`.
  EXPECT_EQ(write_runtime(quiet, "{}", Slice<RuntimeArg>(many, MAX_RUNTIME_ARGS + 1)).unwrap_err().kind(),
            Kind::TooManyArguments);
}

}  // namespace
