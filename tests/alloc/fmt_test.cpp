#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/alloc/fmt.h"

#include "vrel/vrel.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;


namespace {


struct Failing {};

}  // namespace

template <>
struct vrel::fmt::Display<Failing> {
  static fmt::Result fmt(const Failing&, fmt::Formatter&) { return Err(fmt::Error{}); }
};

namespace {

TEST(Format, RendersIntoAStringSizedByTheHint) {
  String s = format<"{} and {:>5}|">(Str("this"), 42);
  EXPECT_EQ(vrel_test::str(s), "this and    42|");
  // Pieces "", " and ", "|": an empty first piece and little text give the hint 0; then 8 for
  // "this", doubled to 16 for " and ".
  EXPECT_EQ(s.capacity(), 16u);
  EXPECT_EQ(format<"name: {}">(Str("x")).capacity(), 12u);  // 2 * 6
  EXPECT_EQ(format<"exactly this">().capacity(), 12u);  // no arguments: the literal length
  EXPECT_EQ(format<"{}">(Str("x")).capacity(), 8u);    // hint 0, then the byte minimum
  String t = to_string(7);
  EXPECT_EQ(vrel_test::str(t), "7");
  format_to<", {}">(t, Str("eight"));
  EXPECT_EQ(vrel_test::str(t), "7, eight");
}

TEST(Format, RuntimeFormatStrings) {
  Result<String, fmt::RuntimeFormatError> r = format_runtime(Str("{} has {:>4} items"), Str("box"), 12);
  ASSERT_TRUE(r.is_ok());
  EXPECT_EQ(vrel_test::str(r.unwrap()), "box has   12 items");
  EXPECT_EQ(format_runtime(Str("{} {}"), 1).unwrap_err().kind(), fmt::RuntimeFormatError::Kind::MissingArgument);
  EXPECT_EQ(format_runtime(Str("a{}"), Failing{}).unwrap_err().kind(), fmt::RuntimeFormatError::Kind::Write);
  String s;
  EXPECT_TRUE(fmt::write_runtime(s, Str("[{:03}]"), 7).is_ok());
  EXPECT_EQ(vrel_test::str(s), "[007]");
}

TEST(Format, AStringIsASinkForWrite) {
  String s = String::from("n=");
  EXPECT_TRUE(fmt::write<"{}-{:>3}">(s, 1, Str("x")).is_ok());  // appends
  EXPECT_EQ(vrel_test::str(s), "n=1-  x");
  fmt::with_args<"{:?}">([&s](const fmt::Arguments& args) { EXPECT_TRUE(fmt::write(s, args).is_ok()); }, Str("q"));
  EXPECT_EQ(vrel_test::str(s), "n=1-  x\"q\"");
  // A formatting function's failure still comes back as the error.
  EXPECT_TRUE(fmt::write<"a{}">(s, Failing{}).is_err());
  static_assert(fmt::HasSink<String> && !fmt::HasSink<StringWriter> && sizeof(String) == 3 * sizeof(void*));
}

TEST(Format, PanickingOutOfMemoryHandler) {
  // The handler for programs without the system layer reports failure as an ordinary panic.
  VREL_EXPECT_PANIC(__vrel_default_alloc_error_handler(4096, 8), "memory allocation of 4096 bytes failed");
}

TEST(Format, TraitErrorPanics) {
  VREL_EXPECT_PANIC((void)format<"a{}">(Failing{}), "a formatting trait implementation returned an error: Error");
}

}  // namespace
