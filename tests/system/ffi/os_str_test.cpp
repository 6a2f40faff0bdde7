// Platform strings: conversions to and from text without copies where none is needed, the
// lossy and byte-string text forms, ASCII case, ordering, and the boxed form.
#include "tests/support/sink.h"
#include "vrel/system/ffi/os_str.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;
using vrel_test::show;

namespace {

OsStr os(const std::string& s) { return OsStr::from_bytes(Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size())); }
std::string bytes(OsStr s) { return vrel_test::str(s.as_bytes()); }

TEST(OsString, TextConversions) {
  String s = String::from("héllo");
  const u8* block = s.as_ptr();
  OsString o = OsString::from(std::move(s));
  EXPECT_EQ(o.as_bytes().data(), block);  // the string's buffer, taken over
  EXPECT_EQ(vrel_test::str(*o.as_os_str().to_str()), "héllo");
  Result<String, OsString> back = std::move(o).into_string();
  ASSERT_TRUE(back.is_ok());
  EXPECT_EQ(back.unwrap_unchecked().as_ptr(), block);

  // Not UTF-8: no text view, a lossy copy, and the value handed back untouched.
  OsString bad = os("a\xff" "b\xe2\x82").to_os_string();
  EXPECT_TRUE(bad.as_os_str().to_str().is_none());
  Cow<Str> lossy = bad.as_os_str().to_string_lossy();
  EXPECT_FALSE(lossy.is_borrowed());
  EXPECT_EQ(vrel_test::str(*lossy), "a\xef\xbf\xbd" "b\xef\xbf\xbd");
  EXPECT_TRUE(OsStr("ok").to_string_lossy().is_borrowed());
  Result<String, OsString> refused = std::move(bad).into_string();
  ASSERT_TRUE(refused.is_err());
  EXPECT_EQ(bytes(refused.unwrap_err_unchecked()), "a\xff" "b\xe2\x82");
}

TEST(OsString, EditingAndCase) {
  OsString o;
  o.push("ab");
  o.push(os("\xff"));
  o.push(o.as_os_str());  // a view of itself
  EXPECT_EQ(bytes(o), "ab\xff" "ab\xff");
  EXPECT_EQ(bytes(os("Ab\xc3\x89z\xff").to_ascii_uppercase()), "AB\xc3\x89Z\xff");  // É and 0xFF untouched
  EXPECT_EQ(bytes(os("Ab\xc3\x89Z").to_ascii_lowercase()), "ab\xc3\x89z");
  EXPECT_TRUE(OsStr("MiXeD").eq_ignore_ascii_case("mixed"));
  EXPECT_FALSE(OsStr("mixed").eq_ignore_ascii_case("mixe"));
  EXPECT_FALSE(os("\xff").is_ascii());

  // `clone_into` keeps the target's buffer.
  OsString target = OsString::with_capacity(64);
  const usize cap = target.capacity();
  OsStr("copy").clone_into(target);
  EXPECT_EQ(bytes(target), "copy");
  EXPECT_EQ(target.capacity(), cap);
  target.as_os_str().clone_into(target);
  EXPECT_EQ(bytes(target), "copy");
  OsString assigned;
  assigned = target;
  EXPECT_EQ(assigned, target);
}

TEST(OsString, Boxed) {
  OsString o = OsString::with_capacity(32);
  o.push("boxed");
  BoxOsStr b = std::move(o).into_boxed_os_str();
  EXPECT_EQ(bytes(b), "boxed");
  OsString back = std::move(b).into_os_string();
  EXPECT_EQ(back.capacity(), 5u);  // shrunk to the length
  EXPECT_EQ(back, OsStr("boxed"));
  EXPECT_EQ(BoxOsStr().len(), 0u);
  EXPECT_EQ(OsString().into_boxed_os_str().len(), 0u);  // the empty box owns nothing
  EXPECT_EQ(bytes(OsStr("c").into_boxed().clone()), "c");
}

TEST(OsStr, TextForms) {
  struct Case {
    std::string bytes;
    const char* debug;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"tab\tnl\ncr\r", "\"tab\\tnl\\ncr\\r\""},
      {"it's \"q\" \\", "\"it\\'s \\\"q\\\" \\\\\""},
      {"\xff", "\"\\xFF\""},
      {"a\xe2\x82" "b", "\"a\\xE2\\x82b\""},  // a cut-off sequence: each of its bytes
      {"\xc3\xa9", "\"\xc3\xa9\""},            // valid text as it is
      {"\xcc\x81", "\"\\u{301}\""},            // a combining mark on its own
      {std::string("\0", 1), "\"\\u{0}\""},  // not printable: a Unicode escape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(show<"{:?}">(os(c.bytes)), c.debug);
    EXPECT_EQ(show<"{:?}">(os(c.bytes).to_os_string()), c.debug);
  }
  EXPECT_EQ(show<"{}">(os("a\xff" "b")), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(show<"[{:<4}]">(OsStr("ab")), "[ab  ]");
  EXPECT_EQ(show<"{}">(OsString::from(String::from("x"))), "x");
}

TEST(OsStr, Ordering) {
  EXPECT_TRUE(OsStr("a") < OsStr("b"));
  EXPECT_TRUE(OsStr("a") < OsStr("ab"));  // a prefix first
  EXPECT_TRUE(os("\x7f") < os("\x80"));   // unsigned bytes
  EXPECT_TRUE(OsStr() < OsStr("a"));
  EXPECT_TRUE(OsStr("same") == OsString::from(OsStr("same")));
  EXPECT_TRUE(OsString::from(OsStr("b")) > OsString::from(OsStr("a")));
}

}  // namespace
