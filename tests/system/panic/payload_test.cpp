// The payload holders: what `get` borrows, what `take_box` hands out and leaves behind.
#include "vrel/alloc/string.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/panic/payload.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;
using namespace vrel::panicking;

namespace {

// Puts each payload holder behind a BoxMeUp, looks at the value through get, then takes it with
// take_box and gives the raw result to an AnyBox to own. What remains in the holder afterwards
// differs: an empty String, a Unit, or nothing that may be asked for again. A counter in a
// test-only Display shows when formatting takes place.
std::string str(Str s) { return std::string(s.data(), s.len()); }

int g_formats = 0;
struct CountsFormats {};

}  // namespace

// A specialization cannot be declared inside the unnamed namespace, so that namespace is closed
// before it and reopened after.
template <>
struct vrel::fmt::Display<CountsFormats> {
  static fmt::Result fmt(const CountsFormats&, fmt::Formatter& f) {
    ++g_formats;
    return f.write_str("shown");
  }
};

namespace {

TEST(Payload, ConstantTextIsBorrowedThenBoxedAsText) {
  StrPanicPayload p{"constant"};
  BoxMeUp b = BoxMeUp::of(p);
  EXPECT_EQ(str(*b.get().downcast_ref<Str>()), "constant");
  AnyBox owned = AnyBox::from_raw(b.take_box());
  EXPECT_EQ(str(*owned.downcast_ref<Str>()), "constant");
}

TEST(Payload, FormattedOnFirstUseOnlyAndMovedOut) {
  g_formats = 0;
  fmt::with_args<"a {} b">(
      [](const fmt::Arguments& args) {
        PanicPayload p(args);
        BoxMeUp b = BoxMeUp::of(p);
        EXPECT_EQ(g_formats, 0);  // nothing is formatted before someone asks
        EXPECT_EQ(str(b.get().downcast_ref<String>()->as_str()), "a shown b");
        EXPECT_EQ(str(b.get().downcast_ref<String>()->as_str()), "a shown b");
        AnyBox owned = AnyBox::from_raw(b.take_box());
        // Two calls of get and one take_box have formatted the text once: the first result is kept
        // and reused.
        EXPECT_EQ(g_formats, 1);
        EXPECT_EQ(str(owned.downcast_ref<String>()->as_str()), "a shown b");
        EXPECT_EQ(str(b.get().downcast_ref<String>()->as_str()), "");  // an empty String stays
      },
      CountsFormats{});

  // Taken without a `get` first: formatted then.
  fmt::with_args<"{}">(
      [](const fmt::Arguments& args) {
        PanicPayload p(args);
        AnyBox owned = AnyBox::from_raw(BoxMeUp::of(p).take_box());
        EXPECT_EQ(str(owned.downcast_ref<String>()->as_str()), "shown");
      },
      CountsFormats{});
  // One from each holder; the counter is not reset between the two parts.
  EXPECT_EQ(g_formats, 2);
}

TEST(Payload, OwnValueMovesIntoTheBox) {
  BeginPanicPayload<String> p(String::from("owned"));
  BoxMeUp b = BoxMeUp::of(p);
  EXPECT_EQ(str(b.get().downcast_ref<String>()->as_str()), "owned");
  AnyBox owned = AnyBox::from_raw(b.take_box());
  EXPECT_EQ(str(owned.downcast_ref<String>()->as_str()), "owned");
  // Nothing is left to report or raise a second time.
  EXPECT_DEATH((void)b.get(), "");
  EXPECT_DEATH((void)b.take_box(), "");
}

TEST(Payload, RewrapHandsOutTheSameValueAndKeepsAnEmptyOne) {
  AnyBox original = AnyBox::make(String::from("resumed"));
  // The address is noted before the box moves, to show that the same String is passed on and not a
  // copy.
  const void* where = original.downcast_ref<String>();
  RewrapBox r(std::move(original));
  BoxMeUp b = BoxMeUp::of(r);
  EXPECT_EQ(b.get().downcast_ref<String>(), where);
  AnyBox out = AnyBox::from_raw(b.take_box());
  EXPECT_EQ(out.downcast_ref<String>(), where);
  EXPECT_TRUE(b.get().is<Unit>());
}

}  // namespace
