// The scalar codec: decoding ill-formed UTF-8 splits exactly as the lossy chunks do, in both
// directions, and the encoders never write a non-scalar.
#include "vrel/core/str/lossy.h"
#include "vrel/core/str/ops.h"
#include "vrel/core/str/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace vrel;

namespace {

// What the lossy chunks say the bytes are: the characters of each valid run, then one U+FFFD
// for its broken sequence.
std::vector<char32_t> by_chunks(const u8* p, usize n) {
  std::vector<char32_t> out;
  for (str::Utf8LossyChunk c : str::Utf8Lossy::from_bytes(Slice<u8>(p, n)).chunks()) {
    for (char32_t ch : c.valid.chars()) out.push_back(ch);
    if (!c.broken.is_empty()) out.push_back(U'\uFFFD');
  }
  return out;
}

std::vector<char32_t> forward(const u8* b, usize n) {
  std::vector<char32_t> out;
  for (const u8* p = b; p < b + n;) out.push_back(str::decode_utf8(p, b + n));
  return out;
}

std::vector<char32_t> backward(const u8* b, usize n) {
  std::vector<char32_t> out;
  for (const u8* p = b + n; p > b;) out.push_back(str::decode_utf8_back(b, p));
  std::reverse(out.begin(), out.end());
  return out;
}

// Every one- and two-byte input, and every three-byte input whose first byte starts a
// multi-byte sequence (the others split into shorter inputs already covered), with a
// trailing 'x' so cut-short sequences meet a byte that cannot continue them.
TEST(Utf8Codec, DecodesLikeTheLossyChunksBothWays) {
  auto check = [](const u8* b, usize n) {
    const std::vector<char32_t> want = by_chunks(b, n);
    ASSERT_EQ(forward(b, n), want) << "forward, first byte " << int(b[0]) << ", length " << n;
    ASSERT_EQ(backward(b, n), want) << "backward, first byte " << int(b[0]) << ", length " << n;
  };
  u8 b[4];
  for (unsigned x = 0; x < 256; ++x) {
    b[0] = static_cast<u8>(x);
    check(b, 1);
    for (unsigned y = 0; y < 256; ++y) {
      b[1] = static_cast<u8>(y);
      check(b, 2);
      b[2] = 'x';
      check(b, 3);
      if (x < 0xC0) continue;
      for (unsigned z = 0; z < 256; ++z) {
        b[2] = static_cast<u8>(z);
        check(b, 3);
        b[3] = 0x80;
        check(b, 4);
      }
    }
  }
  // Four-byte edges: the first and last of each lead byte's range, and one past each.
  const u8 fours[][4] = {{0xF0, 0x90, 0x80, 0x80}, {0xF0, 0x8F, 0xBF, 0xBF}, {0xF4, 0x8F, 0xBF, 0xBF},
                         {0xF4, 0x90, 0x80, 0x80}, {0xF1, 0x80, 0x80, 0x7F}, {0xF5, 0x80, 0x80, 0x80}};
  for (const auto& f : fours) check(f, 4);
}

// The format front decodes its strings with the same codec at compile time.
constexpr char32_t first_of(const char* s, usize n) {
  const char* p = s;
  return str::decode_utf8(p, s + n);
}
static_assert(first_of("\xC3\xA9", 2) == U'é');
static_assert(first_of("\xC3", 1) == U'\uFFFD');
static_assert(first_of("\xED\xA0\x80", 3) == U'\uFFFD');

TEST(Utf8Codec, NonScalarsEncodeAsTheReplacementCharacter) {
  const char32_t non_scalars[] = {char32_t(0xD800), char32_t(0xDBFF), char32_t(0xDC00), char32_t(0xDFFF),
                                  char32_t(0x110000), char32_t(0x7FFFFFFF), char32_t(0xFFFFFFFF)};
  for (char32_t c : non_scalars) {
    SCOPED_TRACE(static_cast<u32>(c));
    EXPECT_FALSE(str::is_scalar(c));
    u8 b[4] = {};
    ASSERT_EQ(str::encode_utf8_raw(c, b), 3u);
    EXPECT_EQ(std::vector<u8>(b, b + 3), (std::vector<u8>{0xEF, 0xBF, 0xBD}));
    EXPECT_EQ(str::len_utf8(c), 3u);
    u16 w[2] = {};
    ASSERT_EQ(str::encode_utf16_raw(c, w), 1u);
    EXPECT_EQ(w[0], 0xFFFD);
    EXPECT_EQ(str::len_utf16(c), 1u);
  }
  EXPECT_TRUE(str::is_scalar(U'\uD7FF'));
  EXPECT_TRUE(str::is_scalar(U'\uE000'));
  EXPECT_TRUE(str::is_scalar(U'\U0010FFFF'));
}

}  // namespace
