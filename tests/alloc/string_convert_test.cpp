// The validating conversions into `String`: from bytes (strict and lossy) and from UTF-16.
#include "tests/support/sink.h"
#include "vrel/alloc/borrow/cow.h"
#include "vrel/alloc/string.h"
#include "vrel/core/str/encode.h"
#include "vrel/core/str/lossy.h"
#include "vrel/core/str/ops.h"

#include "vrel/vrel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vrel;
using vrel_test::show;


namespace {

Vec<u8> bytes_of(const std::vector<u8>& b) { return Vec<u8>::from_slice(Slice<u8>(b.data(), b.size())); }
Slice<u8> view(const std::vector<u8>& b) { return Slice<u8>(b.data(), b.size()); }
Slice<u16> view(const std::vector<u16>& u) { return Slice<u16>(u.data(), u.size()); }

TEST(FromUtf8, ValidBytesBecomeTheStringWithoutACopy) {
  Vec<u8> v = Vec<u8>::with_capacity(32);
  v.extend_from_slice(Str("héllo").as_bytes());
  const u8* buf = v.as_ptr();
  String s = String::from_utf8(std::move(v)).unwrap();
  EXPECT_EQ(s.as_ptr(), buf);
  EXPECT_EQ(s.capacity(), 32u);
  EXPECT_EQ(vrel_test::str(s), "héllo");
  EXPECT_EQ(String::from_utf8(Vec<u8>()).unwrap().capacity(), 0u);
}

TEST(FromUtf8, InvalidBytesComeBackWhole) {
  Vec<u8> v = Vec<u8>::with_capacity(16);
  v.extend_from_slice(Slice<u8>(reinterpret_cast<const u8*>("ab\xFF" "cd"), 5));
  const u8* buf = v.as_ptr();
  FromUtf8Error e = String::from_utf8(std::move(v)).unwrap_err();
  EXPECT_EQ(e.as_bytes().data(), buf);
  EXPECT_EQ(e.as_bytes().len(), 5u);
  EXPECT_EQ(e.utf8_error(), str::Utf8Error(2, Option<u8>(u8{1})));
  EXPECT_EQ(show<"{}">(e), "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(show<"{:?}">(e),
            "FromUtf8Error { bytes: [97, 98, 255, 99, 100], error: Utf8Error { valid_up_to: 2, error_len: Some(1) } }");
  EXPECT_EQ(vrel_test::str(FromUtf8Error::description()), "invalid utf-8");
  Vec<u8> back = std::move(e).into_bytes();
  EXPECT_EQ(back.as_ptr(), buf);
  EXPECT_EQ(back.capacity(), 16u);
  EXPECT_EQ(back.len(), 5u);

  FromUtf8Error cut = String::from_utf8(bytes_of({0x61, 0xE2, 0x82})).unwrap_err();
  EXPECT_EQ(show<"{}">(cut), "incomplete utf-8 byte sequence from index 1");
  EXPECT_EQ(cut.utf8_error().error_len(), None);
}

TEST(FromUtf8Lossy, ValidInputIsBorrowed) {
  const std::vector<u8> text = {'h', 0xC3, 0xA9, 'l', 'l', 'o'};
  Cow<Str> c = String::from_utf8_lossy(view(text));
  ASSERT_TRUE(c.is_borrowed());
  EXPECT_EQ(c.as_ref().as_ptr(), text.data());
  EXPECT_EQ(c.as_ref().len(), 6u);
  Cow<Str> e = String::from_utf8_lossy(Slice<u8>());
  EXPECT_TRUE(e.is_borrowed());
  EXPECT_TRUE(e.as_ref().is_empty());
}

TEST(FromUtf8Lossy, EachBrokenSequenceIsOneReplacement) {
  struct Case {
    std::vector<u8> in;
    std::string out;
    usize capacity;  // 0: not checked (the replacements outgrow the input)
  };
  const Case cases[] = {
      {{0x61, 0xFF, 0x62}, "a\uFFFDb", 0},
      {{0x61, 0xF0, 0x90, 0x80, 0x62}, "a\uFFFDb", 5},  // the starting capacity: the input length
      {{0xF0, 0x90, 0x80}, "\uFFFD", 3},                 // cut at the end
      {{'x', 0xE2, 0x82}, "x\uFFFD", 0},
      {{0xED, 0xA0, 0x80}, "\uFFFD\uFFFD\uFFFD", 0},  // an encoded surrogate: three broken parts
      {{0xC0, 0x80, 'z'}, "\uFFFD\uFFFDz", 0},
      {{0xE2, 0x28, 0xA1}, "\uFFFD(\uFFFD", 0},
  };
  for (const Case& c : cases) {
    Cow<Str> r = String::from_utf8_lossy(view(c.in));
    ASSERT_TRUE(r.is_owned());
    EXPECT_EQ(vrel_test::str(r.as_ref()), c.out);
    if (c.capacity != 0) {
      EXPECT_EQ(std::move(r).into_owned().capacity(), c.capacity);
    }
  }
}

// Against the chunk-by-chunk lossy text, over bytes that are mostly UTF-8 with breaks in it,
// long enough for the validator's word runs.
TEST(FromUtf8Lossy, MatchesTheLossyChunks) {
  std::mt19937 rng(7);
  const std::vector<std::vector<u8>> pieces = {
      {'a'}, {'Z'}, {' '}, {0xC3, 0xA9}, {0xE2, 0x82, 0xAC}, {0xF0, 0x9F, 0x98, 0x80}, {0xFF}, {0x80},
      {0xE2, 0x82}, {0xF0, 0x9F}, {0xED, 0xA0, 0x80}, {0xC1, 0xBF}, {0xF4, 0x90, 0x80, 0x80}};
  for (int round = 0; round < 2000; ++round) {
    std::vector<u8> in;
    const int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      // Mostly ASCII, so the breaks fall inside and after long valid runs.
      const auto& p = rng() % 4 != 0 ? pieces[rng() % 3] : pieces[rng() % pieces.size()];
      in.insert(in.end(), p.begin(), p.end());
    }
    Cow<Str> r = String::from_utf8_lossy(view(in));
    ASSERT_EQ(vrel_test::str(r.as_ref()), show<"{}">(str::Utf8Lossy::from_bytes(view(in))));
    ASSERT_EQ(r.is_borrowed(), str::from_utf8(view(in)).is_ok());
  }
}

std::vector<u16> units_of(Str s) {
  std::vector<u16> u;
  for (u16 x : s.encode_utf16()) u.push_back(x);
  return u;
}

TEST(FromUtf16, PairsSurrogates) {
  const Str text = "aé€\U0001F600z";
  String s = String::from_utf16(view(units_of(text))).unwrap();
  EXPECT_EQ(vrel_test::str(s), vrel_test::str(text));
  // ASCII fills the unit count exactly.
  String a = String::from_utf16(view(units_of("plain ascii text, 32 units long"))).unwrap();
  EXPECT_EQ(a.len(), 31u);
  EXPECT_EQ(a.capacity(), 31u);
  EXPECT_EQ(String::from_utf16(Slice<u16>()).unwrap().capacity(), 0u);
}

TEST(FromUtf16, LoneSurrogatesFail) {
  const std::vector<u16> bad[] = {
      {0xDC00},                  // a low surrogate first
      {0x61, 0xDFFF, 0x62},      // the last low surrogate, alone inside
      {0x61, 0xD800},            // a high surrogate as the last unit
      {0xD800, 0x61},            // followed by something else
      {0xDBFF, 0xDBFF, 0xDC00},  // followed by another high one
  };
  for (const auto& u : bad) {
    Result<String, FromUtf16Error> r = String::from_utf16(view(u));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(show<"{}">(r.unwrap_err()), "invalid utf-16: lone surrogate found");
  }
  EXPECT_EQ(show<"[{:>40}]">(FromUtf16Error()), "[    invalid utf-16: lone surrogate found]");
  EXPECT_EQ(show<"{:?}">(FromUtf16Error()), "FromUtf16Error(())");
  EXPECT_EQ(vrel_test::str(FromUtf16Error::description()), "invalid utf-16");
}

TEST(FromUtf16Lossy, ReplacesLoneSurrogates) {
  const std::pair<std::vector<u16>, std::string> cases[] = {
      {{0xD800, 0x61}, "\uFFFDa"},
      {{0x61, 0xDC00, 0x62}, "a\uFFFDb"},
      {{0xD800, 0xD83D, 0xDE00}, "\uFFFD\U0001F600"},  // the unit after a lone high one starts afresh
      {{0x61, 0xDBFF}, "a\uFFFD"},
  };
  for (const auto& [u, want] : cases) EXPECT_EQ(vrel_test::str(String::from_utf16_lossy(view(u))), want);
}

// Random units, surrogates frequent, against the core UTF-16 decoder: long enough for the
// eight-unit ASCII steps and for several windows of direct writes (whose ends fall between
// all kinds of units, pairs included) with growth in between.
TEST(FromUtf16, MatchesTheDecoder) {
  std::mt19937 rng(11);
  const u16 kinds[] = {'a', 'Q', 0x7F, 0x80, 0xE9, 0x20AC, 0xFFFF, 0xD83D, 0xDE00, 0xDBFF, 0xDC00};
  for (int round = 0; round < 3000; ++round) {
    std::vector<u16> u;
    const int n = static_cast<int>(rng() % 200);
    const unsigned ascii_share = 1 + rng() % 8;  // some inputs mostly ASCII, some mostly not
    for (int i = 0; i < n; ++i) u.push_back(rng() % 9 < ascii_share ? u16{'a'} : kinds[rng() % std::size(kinds)]);
    String want;
    bool ok = true;
    for (Result<char32_t, str::DecodeUtf16Error> r : str::decode_utf16(view(u))) {
      ok = ok && r.is_ok();
      want.push(r.is_ok() ? r.unwrap() : U'\uFFFD');
    }
    ASSERT_EQ(vrel_test::str(String::from_utf16_lossy(view(u))), vrel_test::str(want));
    Result<String, FromUtf16Error> strict = String::from_utf16(view(u));
    ASSERT_EQ(strict.is_ok(), ok);
    if (ok) {
      ASSERT_EQ(vrel_test::str(strict.unwrap()), vrel_test::str(want));
    }
  }
}

TEST(StdText, StrAndStringToAndFromTheStandardTypes) {
  // Str: checked from any contiguous char range, unchecked when spelled so, and back.
  const std::string good = "h\u00e9llo";
  Result<Str, str::Utf8Error> r = Str::from_chars(good);
  ASSERT_TRUE(r.is_ok());
  EXPECT_EQ(r.unwrap().data(), good.data());  // a view, no copy
  EXPECT_EQ(r.unwrap().len(), 6u);
  const std::vector<char> bad = {'a', 'b', '\xFF', 'c'};
  Result<Str, str::Utf8Error> e = Str::from_chars(bad);
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(e.unwrap_err().valid_up_to(), 2u);
  EXPECT_TRUE(Str::from_chars(std::string_view("a\xE2\x82")).unwrap_err().error_len().is_none());
  EXPECT_TRUE(Str::from_chars(std::string_view()).unwrap() == Str(""));
  EXPECT_TRUE(Str::from_chars_unchecked(std::string_view("xyz")) == Str("xyz"));
  const std::string_view sv = Str("h\u00e9");
  EXPECT_EQ(sv, "h\u00e9");
  EXPECT_EQ(Str("ab").as_string_view().size(), 2u);

  // String: copies in (checked or not) and out.
  Result<String, str::Utf8Error> s = String::from_chars(good);
  ASSERT_TRUE(s.is_ok());
  EXPECT_NE(s.unwrap().as_ptr(), reinterpret_cast<const u8*>(good.data()));
  EXPECT_EQ(s.unwrap().to_std_string(), good);
  EXPECT_EQ(static_cast<std::string>(s.unwrap()), good);
  const std::string_view from_string = s.unwrap();
  EXPECT_EQ(from_string, good);
  EXPECT_EQ(String::from_chars(std::string("\xC0\x80")).unwrap_err().valid_up_to(), 0u);
  EXPECT_TRUE(String::from_chars_unchecked(std::string("ok")) == Str("ok"));
  EXPECT_TRUE(String::from_chars(std::string()).unwrap().is_empty());
  // Only char ranges qualify: bytes go through `str::from_utf8`.
  static_assert(!str::CharRange<std::vector<u8>>);
  static_assert(sizeof(String) == 3 * sizeof(void*));
}

}  // namespace
