// Encoding characters to UTF-8 and UTF-16, and pairing UTF-16 surrogates.
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/core/str/ops.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vrel;
using vrel_test::show;

namespace {

TEST(Encode, Utf8AndUtf16) {
  struct Case {
    char32_t c;
    std::vector<u8> utf8;
    std::vector<u16> utf16;
  };
  const Case cases[] = {
      {U'\0', {0x00}, {0x0000}},
      {U'\x7F', {0x7F}, {0x007F}},
      {U'\u0080', {0xC2, 0x80}, {0x0080}},
      {U'\u07FF', {0xDF, 0xBF}, {0x07FF}},
      {U'\u0800', {0xE0, 0xA0, 0x80}, {0x0800}},
      {U'\uFFFF', {0xEF, 0xBF, 0xBF}, {0xFFFF}},
      {U'\U00010000', {0xF0, 0x90, 0x80, 0x80}, {0xD800, 0xDC00}},
      {U'\U0001F600', {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
      {U'\U0010FFFF', {0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}},
  };
  for (const Case& k : cases) {
    u8 b[4] = {};
    StrMut s = str::encode_utf8(k.c, SliceMut<u8>(b));
    EXPECT_EQ(std::vector<u8>(b, b + s.len()), k.utf8);
    EXPECT_EQ(str::len_utf8(k.c), k.utf8.size());
    u16 w[2] = {};
    SliceMut<u16> u = str::encode_utf16(k.c, SliceMut<u16>(w));
    EXPECT_EQ(std::vector<u16>(w, w + u.len()), k.utf16);
    // Decoding the units gives the character back.
    auto d = str::decode_utf16(Slice<u16>(w, u.len()));
    auto r = d.next();
    ASSERT_TRUE(r.is_some() && r->is_ok());
    EXPECT_EQ(r->unwrap(), k.c);
  }
}

TEST(EncodeDeathTest, BufferTooSmall) {
  u8 b[1];
  VREL_EXPECT_PANIC((void)str::encode_utf8(U'\u00e9', SliceMut<u8>(b)), "encode_utf8: need 2 bytes, but the buffer has 1");
}

TEST(DecodeUtf16, UnpairedSurrogates) {
  const u16 units[] = {0x61, 0xDC00, 0xD800, 0x62, 0xD83D, 0xDE00, 0xD801};
  std::vector<std::string> got;
  for (auto r : str::decode_utf16(Slice<u16>(units)))
    got.push_back(r.is_ok() ? show<"{:?}">(r.unwrap()) : show<"{}">(r.unwrap_err()));
  // A low unit first is an error; a high unit followed by a non-low one is an error for the
  // high unit, and the other unit is decoded afresh; a high unit at the end is an error.
  const std::vector<std::string> want = {"'a'", "unpaired surrogate found: dc00", "unpaired surrogate found: d800",
                                         "'b'", "'\U0001F600'", "unpaired surrogate found: d801"};
  EXPECT_EQ(got, want);
  const str::DecodeUtf16Error e(0xD800);
  EXPECT_EQ(e.unpaired_surrogate(), 0xD800);
  EXPECT_EQ(show<"{:?}">(e), "DecodeUtf16Error { code: 55296 }");
  EXPECT_EQ(show<"[{:>40}]">(e), "[unpaired surrogate found: d800]");
  EXPECT_TRUE(str::DecodeUtf16Error::description() == "unpaired surrogate found");
}

}  // namespace
