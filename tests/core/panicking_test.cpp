// The core panic entries, locations and assertions.
#include "tests/support/panic.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;
using vrel_test::show;

namespace {

// Checks source locations, the text of panics, and type identity behind `AnyRef`. The helper
// relies on a default argument being evaluated at the call site, so it returns its caller's
// position. Tests of rendered text use hand-built locations instead, which keeps the expected
// strings independent of this source.
Location here(Location loc = {}) { return loc; }

TEST(Location, RecordsTheCaller) {
  Location a = here();
  // Must directly follow the call to `here()`, since it subtracts exactly one line.
  const u32 line = __LINE__ - 1;
  EXPECT_EQ(a.line(), line);
  EXPECT_NE(vrel_test::str(a.file()).find("panicking_test.cpp"), std::string::npos);
  EXPECT_GT(a.column(), 0u);
  EXPECT_EQ(Location::caller().line(), static_cast<u32>(__LINE__));
}

TEST(Location, Renderings) {
  Location l = Location::internal_constructor("src/main", 4, 5);
  EXPECT_EQ(show<"{}">(l), "src/main:4:5");
  EXPECT_EQ(show<"{:?}">(l), "Location { file: \"src/main\", line: 4, col: 5 }");
}

TEST(PanicInfo, Display) {
  Location l = Location::internal_constructor("f.rs", 1, 2);
  int x = 9;
  fmt::ArgumentV1 args[] = {fmt::ArgumentV1::make<fmt::Display>(x)};
  // Pieces and arguments alternate: "bad ", then 9, then the empty tail.
  const Str pieces[] = {"bad ", ""};
  fmt::Arguments msg = fmt::Arguments::new_v1(pieces, args);
  PanicInfo with_message(&msg, l);
  EXPECT_EQ(show<"{}">(with_message), "panicked at 'bad 9', f.rs:1:2");
  // Without a message the quoted part is left out, until a `Str` payload supplies it.
  PanicInfo bare(nullptr, l);
  EXPECT_EQ(show<"{}">(bare), "panicked at f.rs:1:2");
  Str text = "payload text";
  bare.set_payload(AnyRef::of(text));
  EXPECT_EQ(show<"{}">(bare), "panicked at 'payload text', f.rs:1:2");
}

TEST(Panics, FixedMessages) {
  VREL_EXPECT_PANIC(panicking::panic("exactly this", Location{}), "exactly this");
  // The index is passed first and the length second, the reverse of their order in the message.
  VREL_EXPECT_PANIC(panicking::panic_bounds_check(5, 3, Location{}), "index out of bounds: the len is 3 but the index is 5");
  int v = 3;
  // The value travels as an untyped pointer, so the formatter beside it must be the one for `int`.
  VREL_EXPECT_PANIC(option::expect_none_failed("had one", &v, &fmt::erased<fmt::Debug, int>, Location{}), "had one: 3");
  VREL_EXPECT_PANIC(VREL_ASSERT(v == 4), "assertion failed: v == 4");
  VREL_EXPECT_PANIC(VREL_UNREACHABLE(), "internal error: entered unreachable code");
}

TEST(Panics, ReportLine) {
  EXPECT_DEATH(panicking::panic("boom", Location::internal_constructor("src/main", 4, 5)),
               "^thread '<unnamed>' panicked at 'boom', src/main:4:5\n");
}

TEST(Any, TypeIdentity) {
  EXPECT_EQ(type_id<Str>(), type_id<Str>());
  EXPECT_NE(type_id<Str>(), type_id<int>());
  EXPECT_EQ(vrel_test::str(type_name<Str>()), "vrel::Str");
  int x = 1;
  AnyRef a = AnyRef::of(x);
  EXPECT_TRUE(a.is<int>());
  // A mismatched type gives a null pointer, not a panic.
  EXPECT_EQ(a.downcast_ref<Str>(), nullptr);
  EXPECT_EQ(*a.downcast_ref<int>(), 1);
}

}  // namespace
