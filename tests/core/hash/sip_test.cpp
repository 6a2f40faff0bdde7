// SipHash against the published vectors, the invariance under how the message is split, and
// the Debug forms of the hashers.
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/write.h"
#include "vrel/core/hash/sip.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vrel;
using hash::SipHasher;
using hash::SipHasher13;
using hash::SipHasher24;

struct Sink final : fmt::Write {
  std::string out;
  fmt::Result write_str(Str s) override {
    out.append(s.data(), s.len());
    return Ok();
  }
};
template <fmt::FormatString S, class T>
std::string show(const T& v) {
  Sink s;
  (void)fmt::write<S>(s, v);
  return s.out;
}

// The test key of the reference code: bytes 00..0f; messages are bytes 00..i-1.
constexpr u64 K0 = 0x0706050403020100, K1 = 0x0f0e0d0c0b0a0908;
u8 MESSAGE[64];
const bool MESSAGE_FILLED = [] {
  for (int i = 0; i < 64; ++i) MESSAGE[i] = static_cast<u8>(i);
  return true;
}();

template <class H>
u64 one_write(usize len) {
  H h(K0, K1);
  h.write(MESSAGE, len);
  return h.finish();
}

TEST(SipHash, ReferenceVectors) {
  // SipHash-2-4: the vectors of the reference implementation (as little-endian words).
  struct Case {
    usize len;
    u64 want;
  };
  const Case sip24[] = {
      {0, 0x726fdb47dd0e0e31},  {1, 0x74f839c593dc67fd},  {2, 0x0d6c8009d9a94f5a},  {3, 0x85676696d7fb7e2d},
      {4, 0xcf2794e0277187b7},  {5, 0x18765564cd99a68d},  {6, 0xcbc9466e58fee3ce},  {7, 0xab0200f58b01d137},
      {8, 0x93f5f5799a932462},  {15, 0xa129ca6149be45e5}, {63, 0x958a324ceb064572},
  };
  for (const Case& c : sip24) {
    EXPECT_EQ(one_write<SipHasher24>(c.len), c.want) << c.len;
    EXPECT_EQ(one_write<SipHasher>(c.len), c.want) << c.len;
  }
  const Case sip13[] = {{0, 0xabac0158050fc4dc}, {1, 0xc9f49bf37d57ca93}, {63, 0x9d199062b7bbb3a8}};
  for (const Case& c : sip13) EXPECT_EQ(one_write<SipHasher13>(c.len), c.want) << c.len;
}

// Every message of 0..63 bytes, fed in three pieces at every pair of cut points (and byte by
// byte), finishes with the hash of one write: the tail buffering agrees with the bulk loop.
template <class H>
void split_invariance() {
  for (usize len = 0; len <= 63; ++len) {
    const u64 want = one_write<H>(len);
    for (usize a = 0; a <= len; ++a)
      for (usize b = a; b <= len; ++b) {
        H h(K0, K1);
        h.write(MESSAGE, a);
        h.write(MESSAGE + a, b - a);
        h.write(MESSAGE + b, len - b);
        ASSERT_EQ(h.finish(), want) << len << " split at " << a << ", " << b;
      }
    H bytes(K0, K1);
    for (usize i = 0; i < len; ++i) bytes.write_u8(MESSAGE[i]);
    ASSERT_EQ(bytes.finish(), want) << len;
  }
}
TEST(SipHash, SplitInvariance13) { split_invariance<SipHasher13>(); }
TEST(SipHash, SplitInvariance24) { split_invariance<SipHasher24>(); }

// The integer writes feed the little-endian bytes, whatever is waiting in the tail.
TEST(SipHash, IntegerWritesAreTheirBytes) {
  const u128 wide = (static_cast<u128>(0x1122334455667788) << 64) | 0x99aabbccddeeff00;
  for (usize prefix = 0; prefix < 16; ++prefix) {
    SipHasher13 ints(K0, K1), bytes(K0, K1);
    ints.write(MESSAGE, prefix);
    bytes.write(MESSAGE, prefix);
    ints.write_u8(0xa1);
    ints.write_u16(0xb2c3);
    ints.write_u32(0xd4e5f607);
    ints.write_u64(0x0123456789abcdef);
    ints.write_usize(42);
    ints.write_u128(wide);
    ints.write_i32(-2);
    const u8 le[] = {0xa1, 0xc3, 0xb2, 0x07, 0xf6, 0xe5, 0xd4, 0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01,
                     42,   0,    0,    0,    0,    0,    0,    0,    0x00, 0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa,
                     0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xfe, 0xff, 0xff, 0xff};
    bytes.write(le, sizeof le);
    EXPECT_EQ(ints.finish(), bytes.finish()) << prefix;
    EXPECT_EQ(ints.hasher.length(), bytes.hasher.length());
  }
}

TEST(SipHash, FinishLeavesTheStateAndResetStartsOver) {
  SipHasher24 h(K0, K1);
  h.write(MESSAGE, 10);
  const u64 first = h.finish();
  EXPECT_EQ(h.finish(), first);
  h.write(MESSAGE + 10, 5);
  EXPECT_EQ(h.finish(), one_write<SipHasher24>(15));
  h.hasher.reset();
  EXPECT_EQ(h.finish(), one_write<SipHasher24>(0));
  // A key of zero is what the default constructors give.
  SipHasher13 zero, keyed(0, 0);
  zero.write(MESSAGE, 20);
  keyed.write(MESSAGE, 20);
  EXPECT_EQ(zero.finish(), keyed.finish());
  EXPECT_NE(zero.finish(), one_write<SipHasher13>(20));
}

TEST(SipHash, DebugForms) {
  // With key zero the state words are the initialization constants.
  const std::string state =
      "state: State { v0: 8317987319222330741, v2: 7816392313619706465, v1: 7237128888997146477, "
      "v3: 8387220255154660723 }";
  EXPECT_EQ(show<"{:?}">(SipHasher13()), "SipHasher13 { hasher: Hasher { k0: 0, k1: 0, length: 0, " + state +
                                             ", tail: 0, ntail: 0, _marker: PhantomData<Sip13Rounds> } }");
  EXPECT_EQ(show<"{:?}">(SipHasher()), "SipHasher(SipHasher24 { hasher: Hasher { k0: 0, k1: 0, length: 0, " + state +
                                           ", tail: 0, ntail: 0, _marker: PhantomData<Sip24Rounds> } })");
  SipHasher24 h(1, 2);
  h.write(MESSAGE + 1, 3);  // bytes 01 02 03 wait in the tail
  const std::string text = show<"{:?}">(h);
  EXPECT_EQ(text.rfind("SipHasher24 { hasher: Hasher { k0: 1, k1: 2, length: 3, state: State { v0: ", 0), 0u) << text;
  EXPECT_NE(text.find(", tail: 197121, ntail: 3, _marker: PhantomData<Sip24Rounds> } }"), std::string::npos) << text;
  EXPECT_EQ(show<"{:?}">(hash::sip::Sip13Rounds{}), "Sip13Rounds");
  EXPECT_EQ(show<"{:?}">(hash::sip::Sip24Rounds{}), "Sip24Rounds");
}

}  // namespace
