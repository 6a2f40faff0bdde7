#include "vrel/core/num/leb128.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vrel::u64;
using vrel::u8;
using vrel::usize;

struct Case {
  std::string bytes;
  bool is_signed;
  u64 bits;
  usize len;  // 0: the input ends inside the number
};

TEST(Leb128, Table) {
  const Case cases[] = {
      {std::string("\x00", 1), false, 0, 1},
      {"\x7f", false, 127, 1},
      {"\x7f", true, ~u64{0}, 1},                      // -1
      {"\xe5\x8e\x26", false, 624485, 3},
      {"\xc0\xbb\x78", true, static_cast<u64>(-123456), 3},
      {"\x80\x01", false, 128, 2},
      {"\x80\x7f", true, static_cast<u64>(-128), 2},
      {"\x80\x80", false, 0, 0},                       // ends with the continuation bit set
      {"", false, 0, 0},
      // Eleven groups: the bits past the 64th are dropped, every byte is consumed.
      {"\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x7f", false, ~u64{0}, 11},
      {"\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", false, ~u64{0}, 10},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const u8*>(c.bytes.data());
    const vrel::num::Leb128 n = c.is_signed ? vrel::num::read_leb128<true>(p, p + c.bytes.size())
                                            : vrel::num::read_leb128<false>(p, p + c.bytes.size());
    EXPECT_EQ(n.len, c.len) << testing::PrintToString(c.bytes);
    if (c.len != 0) {
      EXPECT_EQ(n.bits, c.bits) << testing::PrintToString(c.bytes);
    }
  }
}

}  // namespace
