// Lossy decoding: how broken sequences are cut into chunks, and the lossy text.
#include "tests/support/sink.h"
#include "vrel/core/str/ops.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace vrel;
using vrel_test::show;

namespace {

using Chunks = std::vector<std::pair<std::string, std::vector<u8>>>;

// Copies each chunk's two parts into owning containers, so that a whole decoding can be compared
// by value with a literal table.
Chunks chunks_of(const std::vector<u8>& b) {
  Chunks out;
  for (str::Utf8LossyChunk c : str::Utf8Lossy::from_bytes(Slice<u8>(b.data(), b.size())).chunks())
    out.emplace_back(std::string(c.valid.data(), c.valid.len()), std::vector<u8>(c.broken.begin(), c.broken.end()));
  return out;
}

TEST(Utf8Lossy, Chunks) {
  // Each case pairs the input with its chunks of valid text and the broken bytes after it. A
  // broken run is the longest start of a character that could still have been completed: F0 90 80
  // stays together until 62 ends it, while ED cannot be followed by A0, so those bytes fall apart
  // one by one.
  const std::pair<std::vector<u8>, Chunks> cases[] = {
      {{}, {}},
      {{'a', 'b'}, {{"ab", {}}}},
      {{0x61, 0xF0, 0x90, 0x80, 0x62}, {{"a", {0xF0, 0x90, 0x80}}, {"b", {}}}},
      {{'x', 0xE2, 0x82}, {{"x", {0xE2, 0x82}}}},          // cut at the end
      {{0xFF, 0xC3, 0xA9}, {{"", {0xFF}}, {"\u00e9", {}}}},  // width-0 byte alone
      {{0xE2, 0x28, 0xA1}, {{"", {0xE2}}, {"(", {0xA1}}}},  // second byte fails: first byte alone
      {{0xE2, 0x82, 0x28}, {{"", {0xE2, 0x82}}, {"(", {}}}},
      {{0xED, 0xA0, 0x80}, {{"", {0xED}}, {"", {0xA0}}, {"", {0x80}}}},
      {{0xF4, 0x90}, {{"", {0xF4}}, {"", {0x90}}}},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(chunks_of(bytes), want);
}

TEST(Utf8Lossy, Display) {
  const std::vector<u8> broken = {0x61, 0xF0, 0x90, 0x80, 0x62, 0xFF};
  const auto lossy = [](const std::vector<u8>& b) { return str::Utf8Lossy::from_bytes(Slice<u8>(b.data(), b.size())); };
  // One replacement character stands for a whole broken run: F0 90 80 gives one and FF another.
  EXPECT_EQ(show<"{}">(lossy(broken)), "a\uFFFDb\uFFFD");
  // Width, precision and fill only for input that is valid as a whole.
  EXPECT_EQ(show<"[{:*>6.3}]">(lossy({'a', 'b', 'c', 'd'})), "[***abc]");
  // Empty input counts as valid, so the width applies.
  EXPECT_EQ(show<"[{:>4}]">(lossy({})), "[    ]");
  EXPECT_EQ(show<"[{:>8}]">(lossy(broken)), "[a\uFFFDb\uFFFD]");
  // Printable text stays as it is, the tab and quote get short escapes, the control byte 05 and
  // the combining mark CC 81 (U+0301) are shown as scalars, and only broken bytes appear in the \x
  // form.
  const std::vector<u8> mixed = {'a', '\t', '"', 0xC3, 0xA9, 0x05, 0xCC, 0x81, 0xF0, 0x90, 0x80, 'b', 0xFF};
  EXPECT_EQ(show<"{:?}">(lossy(mixed)), "\"a\\t\\\"\u00e9\\u{5}\\u{301}\\xf0\\x90\\x80b\\xff\"");
  EXPECT_EQ(show<"{:?}">(lossy({})), "\"\"");
  // Bytes 1..4 of the broken text, F0 90 80, printed in decimal.
  const str::Utf8LossyChunk c{"a", Slice<u8>(broken.data() + 1, 3)};
  EXPECT_EQ(show<"{:?}">(c), "Utf8LossyChunk { valid: \"a\", broken: [240, 144, 128] }");
}

}  // namespace
