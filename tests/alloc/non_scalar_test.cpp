// Every operation that takes a `char32_t` and builds text writes U+FFFD for a value that is not
// a Unicode scalar, so none of them can produce ill-formed UTF-8; searching for such a value
// finds nothing, not the replacement character.
#include "tests/support/sink.h"
#include "vrel/alloc/string.h"
#include "vrel/core/str/encode.h"
#include "vrel/core/str/ops.h"
#include "vrel/vrel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vrel;

namespace {

const char32_t NON_SCALARS[] = {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0xFFFFFFFF)};

TEST(NonScalar, EveryTextBuilderWritesTheReplacementCharacter) {
  struct Op {
    const char* name;
    std::function<std::string(char32_t)> run;
  };
  const Op ops[] = {
      {"str::encode_utf8",
       [](char32_t c) {
         u8 b[4];
         return vrel_test::str(str::encode_utf8(c, SliceMut<u8>(b)));
       }},
      {"String::push",
       [](char32_t c) {
         String s("a");
         s.push(c);
         return vrel_test::str(s);
       }},
      {"String +=",
       [](char32_t c) {
         String s("a");
         s += c;
         return vrel_test::str(s);
       }},
      {"String::insert",
       [](char32_t c) {
         String s("ab");
         s.insert(1, c);
         return vrel_test::str(s);
       }},
      {"fmt::Write::write_char",
       [](char32_t c) {
         vrel_test::RecordingSink sink;
         sink.out = "a";
         EXPECT_TRUE(sink.write_char(c).is_ok());
         return sink.out;
       }},
      {"{}", [](char32_t c) { return "a" + vrel_test::show<"{}">(c); }},
      {"{:>3}", [](char32_t c) { return "a" + vrel_test::show<"{:>3}">(c); }},
      {"format", [](char32_t c) { return vrel_test::str(format<"a{}">(c)); }},
  };
  for (const Op& op : ops) {
    for (char32_t c : NON_SCALARS) {
      const std::string got = op.run(c);
      const std::string want = std::string(op.name) == "str::encode_utf8" ? "\uFFFD"
                               : std::string(op.name) == "String::insert" ? "a\uFFFDb"
                               : std::string(op.name) == "{:>3}"          ? "a  \uFFFD"
                                                                          : "a\uFFFD";
      EXPECT_EQ(got, want) << op.name << " of " << std::hex << static_cast<u32>(c);
    }
  }
}

TEST(NonScalar, Utf16AndSearching) {
  for (char32_t c : NON_SCALARS) {
    SCOPED_TRACE(static_cast<u32>(c));
    u16 w[2] = {};
    SliceMut<u16> u = str::encode_utf16(c, SliceMut<u16>(w));
    EXPECT_EQ(std::vector<u16>(u.data(), u.data() + u.len()), std::vector<u16>{0xFFFD});
    // The text holds U+FFFD; a non-scalar needle is not that character.
    const Str hay("x\uFFFDy");
    EXPECT_FALSE(hay.contains(c));
    EXPECT_TRUE(hay.find(c).is_none());
    EXPECT_TRUE(hay.rfind(c).is_none());
  }
}

}  // namespace
