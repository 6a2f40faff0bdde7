// UTF-8 validation: the error positions and counts, the aligned fast path, and agreement with an
// independent checker.
#include "tests/core/str/utf8_reference.h"
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/core/std_detect/detect.h"
#include "vrel/core/str/internal/utf8_validation.h"
#include "vrel/core/str/ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace vrel;
using vrel_test::show;

namespace {

Result<Str, str::Utf8Error> check(const std::vector<u8>& b) { return str::from_utf8(Slice<u8>(b.data(), b.size())); }

struct Bad {
  std::vector<u8> bytes;
  usize valid_up_to;
  int error_len;  // -1: none
};

TEST(FromUtf8, MalformedSequences) {
  const Bad cases[] = {
      {{0x61, 0x62, 0xFF}, 2, 1},
      {{0x61, 0xE2, 0x82}, 1, -1},              // cut three-byte sequence
      {{0xED, 0xA0, 0x80}, 0, 1},               // encoded surrogate
      {{0xF4, 0x90, 0x80, 0x80}, 0, 1},         // above U+10FFFF
      {{0xC0, 0x80}, 0, 1},                     // overlong
      {{0xC1, 0xBF}, 0, 1},                     // overlong
      {{0xE0, 0x9F, 0xBF}, 0, 1},               // overlong three bytes
      {{0xF0, 0x8F, 0xBF, 0xBF}, 0, 1},         // overlong four bytes
      {{0xE2, 0x28, 0xA1}, 0, 1},
      {{0xE2, 0x82, 0x28}, 0, 2},
      {{0xF0, 0x9F, 0x98, 0x28}, 0, 3},
      {{0xF0, 0x9F, 0x98}, 0, -1},
      {{0x80}, 0, 1},                           // lone continuation
      {{0xF5, 0x80, 0x80, 0x80}, 0, 1},
      {{0xC3}, 0, -1},
      {{'o', 'k', 0xC3, 0xA9, 0xC3, 0x28}, 4, 1},
  };
  for (const Bad& c : cases) {
    auto r = check(c.bytes);
    ASSERT_TRUE(r.is_err()) << c.valid_up_to;
    const str::Utf8Error e = r.unwrap_err();
    EXPECT_EQ(e.valid_up_to(), c.valid_up_to);
    if (c.error_len < 0) EXPECT_TRUE(e.error_len().is_none());
    else EXPECT_EQ(e.error_len(), Option<u8>(static_cast<u8>(c.error_len)));
  }
}

TEST(FromUtf8, AcceptsValidTextAndBorrowsIt) {
  const std::string s = "a\u00e9\u20ac\U0001F600\u07FF\uFFFD\U0010FFFF\uD7FF\uE000";
  std::vector<u8> b(s.begin(), s.end());
  auto r = check(b);
  ASSERT_TRUE(r.is_ok());
  EXPECT_EQ(r.unwrap().as_ptr(), b.data());
  EXPECT_EQ(r.unwrap().len(), b.size());
  EXPECT_TRUE(check({}).is_ok());
  EXPECT_TRUE(str::from_utf8(Slice<u8>()).unwrap().data() != nullptr);

  std::vector<u8> m = {'a', 'B', 0xC3, 0xA9};
  auto rm = str::from_utf8_mut(SliceMut<u8>(m.data(), m.size()));
  ASSERT_TRUE(rm.is_ok());
  rm.unwrap().make_ascii_uppercase();
  EXPECT_EQ(m, (std::vector<u8>{'A', 'B', 0xC3, 0xA9}));
  EXPECT_EQ(show<"{:?} [{:>4}]">(rm.unwrap(), rm.unwrap()), "\"AB\u00e9\" [ AB\u00e9]");
  EXPECT_TRUE(str::from_utf8_mut(SliceMut<u8>(m.data(), 3)).is_err());
}

TEST(FromUtf8, ErrorTexts) {
  const str::Utf8Error counted(2, Option<u8>(u8{1}));
  const str::Utf8Error cut(1, None);
  EXPECT_EQ(show<"{}">(counted), "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(show<"{}">(cut), "incomplete utf-8 byte sequence from index 1");
  EXPECT_EQ(show<"{:?}">(counted), "Utf8Error { valid_up_to: 2, error_len: Some(1) }");
  EXPECT_EQ(show<"{:?}">(cut), "Utf8Error { valid_up_to: 1, error_len: None }");
  EXPECT_TRUE(str::Utf8Error::description() == "invalid utf-8: corrupt contents");
  EXPECT_EQ(check({0x61, 0x62, 0xFF}).unwrap_err(), counted);
}

// The word loop runs from 8-aligned addresses; a start at any offset and a bad byte anywhere
// must give the same answer.
TEST(FromUtf8, BlocksAtEveryAlignment) {
  alignas(16) u8 buf[96];
  for (usize start = 0; start < 16; ++start) {
    for (usize bad : {usize(0), usize(7), usize(15), usize(16), usize(20), usize(31), usize(40)}) {
      std::memset(buf, 'a', sizeof buf);
      u8* p = buf + start;
      EXPECT_TRUE(str::from_utf8(Slice<u8>(p, 48)).is_ok());
      p[bad] = 0x80;
      auto r = str::from_utf8(Slice<u8>(p, 48));
      ASSERT_TRUE(r.is_err());
      EXPECT_EQ(r.unwrap_err().valid_up_to(), bad) << "start " << start;
      // A valid multi-byte character in the same place is accepted.
      p[bad] = 0xC3;
      p[bad + 1] = 0xA9;
      EXPECT_TRUE(str::from_utf8(Slice<u8>(p, 48)).is_ok()) << start << " " << bad;
    }
  }
}

TEST(FromUtf8, AgreesWithReferenceChecker) {
  std::mt19937 rng(12345);
  // Bytes drawn mostly from the interesting range, so that most sequences are near-valid.
  const u8 pool[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                     0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  for (int iter = 0; iter < 20000; ++iter) {
    std::vector<u8> b(rng() % 40);
    for (u8& x : b) x = (rng() % 3 == 0) ? 'a' : pool[rng() % sizeof pool];
    auto r = check(b);
    auto want = vrel_test::ref_validate(b.data(), b.size());
    ASSERT_EQ(r.is_ok(), want.ok);
    if (!want.ok) {
      ASSERT_EQ(r.unwrap_err().valid_up_to(), want.valid_up_to);
      ASSERT_EQ(r.unwrap_err().error_len().is_some(), want.error_len.has_value());
      if (want.error_len) {
        ASSERT_EQ(*r.unwrap_err().error_len(), *want.error_len);
      }
    }
  }
  // Every two-byte input, and every three-byte input that starts with a lead byte.
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned c = 0; c < 256; ++c) {
      std::vector<u8> b = {u8(a), u8(c)};
      ASSERT_EQ(check(b).is_ok(), vrel_test::ref_validate(b.data(), 2).ok);
      if (a >= 0xE0 && a <= 0xF4) {
        b.push_back(0x80);
        auto r = check(b);
        auto w = vrel_test::ref_validate(b.data(), 3);
        ASSERT_EQ(r.is_ok(), w.ok) << a << " " << c;
        if (!w.ok) {
          ASSERT_EQ(r.unwrap_err().error_len().is_some(), w.error_len.has_value()) << a << " " << c;
        }
      }
    }
}

// Each validator the processor can run, by name; the scalar one always.
struct Validator {
  const char* name;
  Result<Unit, str::Utf8Error> (*run)(const u8*, usize) noexcept;
};
std::vector<Validator> validators() {
  std::vector<Validator> v = {{"scalar", &str_internal::validate_utf8_scalar}};
  if (std_detect::is_x86_feature_detected(std_detect::Feature::avx2))
    v.push_back({"avx2", &str_internal::validate_utf8_avx2});
  return v;
}

void expect_like_reference(const Validator& val, const u8* p, usize n, const std::string& what) {
  const vrel_test::RefOutcome want = vrel_test::ref_validate(p, n);
  auto r = val.run(p, n);
  ASSERT_EQ(r.is_ok(), want.ok) << val.name << ": " << what;
  if (want.ok) return;
  const str::Utf8Error e = r.unwrap_err();
  ASSERT_EQ(e.valid_up_to(), want.valid_up_to) << val.name << ": " << what;
  ASSERT_EQ(e.error_len().is_some(), want.error_len.has_value()) << val.name << ": " << what;
  if (want.error_len) {
    ASSERT_EQ(*e.error_len(), *want.error_len) << val.name << ": " << what;
  }
}

// The vector validator works in 64-byte chunks and hands the chunk with the first error to the
// scalar one: every broken sequence at every position around a chunk edge, inside ASCII and
// inside multi-byte text, must give the scalar answer (a sequence cut by the edge, one whose
// lead ends a chunk before an ASCII chunk, one that ends the input).
TEST(ValidatorPaths, BrokenSequencesAtChunkEdges) {
  const std::vector<std::vector<u8>> broken = {
      {0x80}, {0xC3}, {0xE2, 0x82}, {0xF0, 0x9F, 0x98}, {0xC0, 0x80}, {0xC1, 0xBF}, {0xE0, 0x9F, 0xBF},
      {0xED, 0xA0, 0x80}, {0xF0, 0x8F, 0xBF, 0xBF}, {0xF4, 0x90, 0x80, 0x80}, {0xF5, 0x80, 0x80, 0x80},
      {0xFF}, {0xE2, 0x82, 0xAC, 0x80}, {0xF0, 0x9F, 0x98, 0x80, 0x80}, {0xE2, 0x28, 0xA1},
      // Valid sequences, which must stay valid wherever they fall.
      {0xC3, 0xA9}, {0xE2, 0x82, 0xAC}, {0xF0, 0x9F, 0x98, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF},
      {0xED, 0x9F, 0xBF}, {0xEE, 0x80, 0x80}};
  const std::vector<std::vector<u8>> fillers = {{'a'}, {0xD0, 0xB4}, {0xE6, 0x96, 0x87}, {0xF0, 0x9F, 0x98, 0x80}};
  for (const Validator& val : validators())
    for (const auto& filler : fillers)
      for (const auto& bad : broken)
        for (usize total : {usize(64), usize(128), usize(200)})
          for (usize at = 0; at + bad.size() <= total; ++at) {
            // Filler up to `at` (whole characters, topped up with ASCII), the sequence, then filler.
            std::vector<u8> b;
            while (b.size() + filler.size() <= at) b.insert(b.end(), filler.begin(), filler.end());
            while (b.size() < at) b.push_back('a');
            b.insert(b.end(), bad.begin(), bad.end());
            while (b.size() + filler.size() <= total) b.insert(b.end(), filler.begin(), filler.end());
            while (b.size() < total) b.push_back('a');
            expect_like_reference(val, b.data(), b.size(), "at " + std::to_string(at) + " of " + std::to_string(total) +
                                              ", filler " + std::to_string(filler[0]) + ", first " +
                                              std::to_string(bad[0]));
            if (HasFatalFailure()) return;
          }
}

// Long random inputs: valid text of every width with a few bytes replaced from the interesting
// range, at every start offset of a buffer.
TEST(ValidatorPaths, AgreeWithReferenceOnLongInputs) {
  std::mt19937 rng(777);
  const u8 pool[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                     0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  const char* pieces[] = {"a", "text ", "\u00e9", "\u0434\u0430", "\u6587\u5b57", "\U0001F600", "\U0010FFFF", "\uFFFD"};
  std::vector<u8> buf(1100);
  for (int iter = 0; iter < 3000; ++iter) {
    std::string s;
    const usize n = 64 + rng() % 900;
    while (s.size() < n) s += pieces[rng() % 8];
    std::vector<u8> b(s.begin(), s.end());
    const int flips = static_cast<int>(rng() % 4);  // 0: stays valid
    for (int f = 0; f < flips; ++f) b[rng() % b.size()] = pool[rng() % sizeof pool];
    if (rng() % 4 == 0) b.resize(b.size() - rng() % 4);  // may cut the last character
    const usize shift = rng() % 32;
    std::memcpy(buf.data() + shift, b.data(), b.size());
    for (const Validator& val : validators()) {
      expect_like_reference(val, buf.data() + shift, b.size(), "iteration " + std::to_string(iter));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(Utf8CharWidth, Table) {
  for (unsigned b = 0; b < 256; ++b) {
    const usize w = b < 0x80 ? 1 : b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
    EXPECT_EQ(str::utf8_char_width(u8(b)), w) << b;
  }
}

}  // namespace
