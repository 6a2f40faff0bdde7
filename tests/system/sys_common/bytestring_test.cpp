// The quoted rendering of arbitrary bytes.
#include "tests/support/sink.h"
#include "vrel/system/sys_common/bytestring.h"

#include "vrel/vrel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Renders byte strings through the {:?} format and compares the text with the expected quoted
// form. Bytes gives the formatter a type to dispatch on: its Debug specialization hands the data
// pointer and length to debug_fmt_bytestring, and show or write drives it.
struct Bytes {
  std::vector<vrel::u8> b;
};

}  // namespace

template <>
struct vrel::fmt::Debug<Bytes> {
  static vrel::fmt::Result fmt(const Bytes& x, vrel::fmt::Formatter& f) {
    return vrel::sys_common::bytestring::debug_fmt_bytestring(vrel::Slice<vrel::u8>(x.b.data(), x.b.size()), f);
  }
};

namespace {

using vrel_test::show;

Bytes of(const std::string& s) { return Bytes{std::vector<vrel::u8>(s.begin(), s.end())}; }

TEST(DebugFmtBytestring, ValidTextEscapedBrokenBytesInHex) {
  const std::pair<std::string, std::string> cases[] = {
      {"fo\x80o", R"("fo\x80o")"},
      {"\xAB", R"("\xAB")"},
      {"", R"("")"},
      {"a\tb\"c'\\d\n", R"("a\tb\"c\'\\d\n")"},
      {std::string("\0\x7F", 2), R"("\u{0}\u{7f}")"},
      {"e\u0301 \u00e9 \U0001F600", "\"e\\u{301} \u00e9 \U0001F600\""},  // combining marks escaped everywhere
      {"\xE2\x82", R"("\xE2\x82")"},                                      // cut at the end
      {"\xED\xA0\x80z", R"("\xED\xA0\x80z")"},                            // an encoded surrogate
      {"\xC3\xA9\xFF\xC3\xA9", "\"\u00e9\\xFF\u00e9\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(show<"{:?}">(of(in)), want) << in;
}

TEST(DebugFmtBytestring, StopsAtTheFirstSinkError) {
  // The budgets 0 to 5 all fail, so this input takes at least six writes; the equal count shows
  // that no further write is made once the sink has refused one.
  for (size_t ok_writes = 0; ok_writes < 6; ++ok_writes) {
    vrel_test::RecordingSink sink;
    sink.fail_after = ok_writes;
    const Bytes b = of("a\xFF\n");
    EXPECT_TRUE(vrel::fmt::write<"{:?}">(sink, b).is_err()) << ok_writes;
    EXPECT_EQ(sink.writes, ok_writes);
  }
}

}  // namespace
