// What each vocabulary type feeds a hasher: recorded call by call, since equal values must
// feed equal calls and neighbouring fields must not be able to trade bytes.
#include "vrel/core/hash/hash.h"
#include "vrel/core/hash/sip.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

namespace {

using namespace vrel;

// Writes down every call: "u8 1", "len 2", "bytes 61 62", ...; the integer forms come from the
// defaults, which pass through `write` as bytes, so only `write` and the prefix are recorded.
struct Recorder : hash::HasherOps<Recorder> {
  std::string log;
  void write(const u8* p, usize n) {
    log += "[";
    for (usize i = 0; i < n; ++i) log += (i ? " " : "") + std::to_string(p[i]);
    log += "]";
  }
  void write_length_prefix(usize n) { log += "len" + std::to_string(n); }
  u64 finish() const { return 0; }
};

template <class T>
std::string fed(const T& v) {
  Recorder r;
  hash::Hash<T>::hash(v, r);
  return r.log;
}

enum class Colour : u16 { Red = 0x102 };

TEST(Hash, WhatEachTypeFeeds) {
  EXPECT_EQ(fed(u8{7}), "[7]");
  EXPECT_EQ(fed(i16{-2}), "[254 255]");
  EXPECT_EQ(fed(u32{0x01020304}), "[4 3 2 1]");
  EXPECT_EQ(fed(true), "[1]");
  EXPECT_EQ(fed(U'é'), "[233 0 0 0]");
  EXPECT_EQ(fed(Colour::Red), "[2 1]");
  EXPECT_EQ(fed(u128{1} << 64), "[0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0]");
  EXPECT_EQ(fed(Unit{}), "");
  EXPECT_EQ(fed(Str("ab")), "len2[97 98]");
  // A slice of integers goes in one write after its length; of anything else element by element.
  const u16 xs[] = {1, 2};
  EXPECT_EQ(fed(Slice<u16>(xs, 2)), "len2[1 0 2 0]");
  const Str words[] = {"a", ""};
  EXPECT_EQ(fed(Slice<Str>(words, 2)), "len2len1[97]len0[]");
  const u8 arr[3] = {5, 6, 7};
  EXPECT_EQ(fed(arr), "len3[5 6 7]");
  EXPECT_EQ(fed(Option<u8>(Some(u8{9}))), "[1][9]");
  EXPECT_EQ(fed(Option<u8>()), "[0]");
  EXPECT_EQ(fed(Result<u8, Str>(Ok(u8{3}))), "[0][3]");
  EXPECT_EQ(fed(Result<u8, Str>(Err(Str("e")))), "[1]len1[101]");
  EXPECT_EQ(fed(std::pair<u8, Str>(1, "x")), "[1]len1[120]");
  EXPECT_EQ(fed(std::tuple<u8, u8, u8>(1, 2, 3)), "[1][2][3]");
}

template <class T>
u64 sip(const T& v) {
  hash::SipHasher13 h(1, 2);
  hash::Hash<T>::hash(v, h);
  return h.finish();
}

TEST(Hash, NeighbouringTextsDoNotTradeBytes) {
  using P = std::pair<Str, Str>;
  EXPECT_NE(fed(P("ab", "c")), fed(P("a", "bc")));
  EXPECT_NE(sip(P("ab", "c")), sip(P("a", "bc")));
  EXPECT_NE(sip(P("", "a")), sip(P("a", "")));
  // Equal values from different storage feed the same.
  const char buf[] = {'a', 'b', 'c'};
  EXPECT_EQ(sip(Str::from_raw_parts(buf, 3)), sip(Str("abc")));
  EXPECT_EQ(sip(hash::hash_one(hash::BuildHasherDefault<hash::SipHasher13>{}, u64{5})),
            sip(hash::hash_one(hash::BuildHasherDefault<hash::SipHasher13>{}, u64{5})));
}

}  // namespace
