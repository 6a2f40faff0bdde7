/*
 * Exercises the error interface through derived error types, a plain value that gains the
 * interface only when boxed, and I/O errors that hold other errors. Rendered text is the main
 * evidence: errors are formatted through the display and debug forms supplied for the fixture
 * types, and source chains are flattened into lists of strings for comparison. Downcasts recover
 * the concrete types, and a failed one returns the box so that it can be tried again. The moves
 * matter, because a consuming downcast, unwrap or conversion ends the use of the object it is
 * called on.
 */
#include "tests/support/sink.h"
#include "vrel/core/str/validations.h"
#include "vrel/system/error/boxed.h"
#include "vrel/system/error/error.h"
#include "vrel/system/io/error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace vrel;
using vrel_test::show;

namespace {
// Declared ahead of their definitions so that the formatting specialisations can come between. C++
// needs a specialisation to be declared before anything instantiates the primary template for that
// type, and deriving from error::Impl is a point where that could happen.
struct Leaf;
struct Middle;
struct Aligned;
}  // namespace

template <>
struct vrel::fmt::Display<Leaf> {
  // `pad` honours the width and alignment in the format string, while `write_str` ignores them.
  // With `{:>12}` the 11 characters of "leaf failed" get one leading space.
  static fmt::Result fmt(const Leaf&, fmt::Formatter& f) { return f.pad("leaf failed"); }
};
template <>
struct vrel::fmt::Debug<Leaf> {
  static fmt::Result fmt(const Leaf&, fmt::Formatter& f) { return f.write_str("Leaf"); }
};
template <>
struct vrel::fmt::Display<Middle> {
  static fmt::Result fmt(const Middle&, fmt::Formatter& f) { return f.write_str("middle failed"); }
};
template <>
struct vrel::fmt::Debug<Middle> {
  static fmt::Result fmt(const Middle&, fmt::Formatter& f) { return f.debug_struct("Middle").finish_non_exhaustive(); }
};
template <>
struct vrel::fmt::Display<Aligned> {
  static fmt::Result fmt(const Aligned&, fmt::Formatter& f) { return f.write_str("aligned"); }
};
template <>
struct vrel::fmt::Debug<Aligned> {
  static fmt::Result fmt(const Aligned&, fmt::Formatter& f) { return f.write_str("Aligned"); }
};

namespace {

// An error with no source, one that wraps it, and one that needs a stricter alignment.
struct Leaf final : error::Impl<Leaf> {
  int code = 7;
  Str description() const override { return "leaf"; }
};
struct Middle final : error::Impl<Middle> {
  Leaf leaf;
  Str description() const override { return "middle"; }
  // Refers to the member, so the returned source lives only as long as this Middle.
  Option<const error::Error&> source() const override { return leaf; }
};
struct alignas(64) Aligned final : error::Impl<Aligned> {
  u8 bytes[64] = {};
  Str description() const override { return "aligned"; }
};

// A plain value with the error interface's parts but no base class.
struct ValueError {
  Leaf leaf;
  Str description() const { return "value"; }
  Option<const error::Error&> source() const { return leaf; }
};

}  // namespace

template <>
struct vrel::fmt::Display<ValueError> {
  static fmt::Result fmt(const ValueError&, fmt::Formatter& f) { return f.write_str("value failed"); }
};
template <>
struct vrel::fmt::Debug<ValueError> {
  static fmt::Result fmt(const ValueError&, fmt::Formatter& f) { return f.write_str("ValueError"); }
};

namespace {

std::vector<std::string> chain_texts(const error::Error& e) {
  std::vector<std::string> out;
  // The chain starts with `e` itself and then follows `source()`, so a Middle gives two texts, its
  // own first.
  for (const error::Error& x : e.chain()) out.push_back(show<"{}">(x));
  return out;
}

TEST(ErrorInterface, DefaultsAndChain) {
  Leaf leaf;
  EXPECT_TRUE(leaf.source().is_none());
  EXPECT_TRUE(leaf.cause().is_none());
  EXPECT_TRUE(leaf.backtrace().is_none());

  Middle m;
  const error::Error& e = m;
  EXPECT_EQ(&*e.source(), static_cast<const error::Error*>(&m.leaf));
  EXPECT_EQ(&*e.cause(), &*e.source());  // cause follows source by default
  EXPECT_EQ(chain_texts(e), (std::vector<std::string>{"middle failed", "leaf failed"}));
  EXPECT_EQ(show<"{:>12}|{:?}">(static_cast<const error::Error&>(leaf), e), " leaf failed|Middle { .. }");

  error::Chain c = e.chain();
  EXPECT_EQ(show<"{:?}">(c), "Chain { current: Some(Middle { .. }) }");
  // Two steps give Middle and Leaf, and the third finds that Leaf has no source. The debug text
  // shows the item about to be yielded, hence Middle before any step and None after the last.
  EXPECT_TRUE(c.next().is_some());
  EXPECT_TRUE(c.next().is_some());
  EXPECT_TRUE(c.next().is_none());
  EXPECT_EQ(show<"{:?}">(c), "Chain { current: None }");
}

TEST(ErrorInterface, DowncastsToTheConcreteType) {
  Middle m;
  error::Error& e = m;
  EXPECT_TRUE(e.is<Middle>());
  EXPECT_FALSE(e.is<Leaf>());
  EXPECT_EQ(e.downcast_ref<Leaf>(), nullptr);
  // The pointer leads to `m` itself, not to a copy, so the 9 written here is read back from `m`
  // below.
  e.downcast_mut<Middle>()->leaf.code = 9;
  EXPECT_EQ(m.leaf.code, 9);

  error::BoxError b = error::BoxError::from(Leaf{});
  EXPECT_EQ(b.downcast_ref<Leaf>()->code, 7);
  // A downcast to the wrong type puts the box into the error side, so the Leaf is not lost and the
  // second attempt can still take it out.
  Result<Middle, error::BoxError> wrong = std::move(b).downcast<Middle>();
  ASSERT_TRUE(wrong.is_err());
  error::BoxError back = std::move(wrong).unwrap_err();
  Result<Leaf, error::BoxError> right = std::move(back).downcast<Leaf>();
  ASSERT_TRUE(right.is_ok());
  EXPECT_EQ(right.unwrap_unchecked().code, 7);
}

TEST(ErrorInterface, WrappedValuesForwardTheirParts) {
  error::BoxError b = error::BoxError::from(ValueError{});
  EXPECT_EQ(show<"{} / {:?}">(b, b), "value failed / ValueError");
  EXPECT_EQ(vrel_test::str(b->description()), "value");
  EXPECT_EQ(show<"{}">(*b->source()), "leaf failed");
  EXPECT_EQ(show<"{}">(*b->cause()), "leaf failed");
  // The downcast names the type that was passed in, although ValueError itself does not derive
  // from the error base.
  ASSERT_NE(b.downcast_ref<ValueError>(), nullptr);
  EXPECT_EQ(b.downcast_ref<ValueError>()->leaf.code, 7);

  // 0xc3 opens a two-byte sequence that the input cuts off. That is why the text says incomplete
  // and `error_len()` has no value to report.
  const u8 bad[] = {0xc3};
  error::BoxError u = error::BoxError::from(str::from_utf8(Slice<u8>(bad, 1)).unwrap_err());
  EXPECT_EQ(show<"{}">(u), "incomplete utf-8 byte sequence from index 0");
  EXPECT_TRUE(u->source().is_none());
  ASSERT_TRUE(u.is<str::Utf8Error>());
  EXPECT_TRUE(u.downcast_ref<str::Utf8Error>()->error_len().is_none());
}

TEST(ErrorInterface, IoErrorsGiveTheInnerErrorsSourceNotTheInnerError) {
  io::Error inner = io::Error::new_(io::ErrorKind::InvalidData, Middle{});
  EXPECT_EQ(show<"{}">(*inner.source()), "leaf failed");
  EXPECT_EQ(show<"{}">(*inner.cause()), "leaf failed");
  EXPECT_EQ(vrel_test::str(inner.description()), "middle");

  // An io::Error as another io::Error's inner error: wrapped, with its own source forwarded.
  io::Error outer = io::Error::new_(io::ErrorKind::Other, std::move(inner));
  EXPECT_EQ(show<"{}">(outer), "middle failed");
  EXPECT_EQ(show<"{:?}">(outer), "Custom { kind: Other, error: Custom { kind: InvalidData, error: Middle { .. } } }");
  EXPECT_EQ(show<"{}">(*outer.source()), "leaf failed");
  const io::Error* seen = outer.get_ref()->downcast_ref<io::Error>();
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->kind(), io::ErrorKind::InvalidData);
  // The walk starts at the inner io::Error, which prints as its Middle. Its source is already
  // Leaf, so "middle failed" is not listed twice.
  EXPECT_EQ(chain_texts(*outer.get_ref()), (std::vector<std::string>{"middle failed", "leaf failed"}));
}

TEST(ErrorInterface, BlocksKeepTheTypesAlignment) {
  error::BoxError b = error::BoxError::make<Aligned>();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.get()) % 64, 0u);
  error::BoxError moved = std::move(b);
  EXPECT_EQ(b.get(), nullptr);
  EXPECT_EQ(show<"{}">(moved), "aligned");
}

TEST(StringError, TextForms) {
  error::BoxError s = error::BoxError::from("say \"hi\"");
  EXPECT_EQ(show<"{}">(s), "say \"hi\"");
  EXPECT_EQ(show<"{:?}">(s), "\"say \\\"hi\\\"\"");
  // The text has 8 characters including its quotes, so a width of 10 adds two spaces.
  EXPECT_EQ(show<"[{:>10}]">(s), "[  say \"hi\"]");
  EXPECT_EQ(vrel_test::str(s->description()), "say \"hi\"");
  EXPECT_TRUE(s->source().is_none());
  String owned = std::move(s).downcast<error::StringError>().unwrap().into_string();
  EXPECT_EQ(vrel_test::str(owned.as_str()), "say \"hi\"");
}

}  // namespace
