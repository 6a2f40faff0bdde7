/*
 * Checks cursors over an owned vector, a borrowed vector, a mutable slice and a read-only slice.
 * Reads, writes and seeks share one position, which may lie past the end of the data, so most
 * expectations follow from where the previous call left it. Vectors grow to take a write, while a
 * fixed slice cuts it short.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/system/io/scripted_streams.h"
#include "vrel/system/io/cursor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace vrel;
using namespace io_test;
using io::ErrorKind;
using vrel_test::show;

namespace {

TEST(Cursor, WritePastTheEndPadsWithZeros) {
  io::Cursor<Vec<u8>> c;
  c.set_position(10);
  // Nothing is stored yet and the position is 10, so the write first fills the gap with ten zeros;
  // its count covers only the two bytes given.
  EXPECT_EQ(c.write(B("ab")).unwrap(), 2u);
  EXPECT_EQ(c.position(), 12u);
  EXPECT_EQ(vrel_test::str(c.get_ref()), std::string(10, '\0') + "ab");

  // Overwrite in the middle and append what does not fit.
  c.set_position(11);
  // X replaces the b at index 11, then Y and Z extend the vector to 14 bytes.
  EXPECT_TRUE(c.write_all(B("XYZ")).is_ok());
  EXPECT_EQ(vrel_test::str(c.get_ref()), std::string(10, '\0') + "aXYZ");
  EXPECT_EQ(c.position(), 14u);
}

TEST(Cursor, BorrowedBufferAndVectoredWrites) {
  Vec<u8> v = Vec<u8>::from_slice(B("hello"));
  {
    // The cursor writes through to the borrowed vector, which is inspected once the cursor is
    // gone.
    io::Cursor<Vec<u8>&> c(v);
    c.set_position(1);
    const std::string a = "EL", b = "LO!";
    io::IoSlice parts[] = {io::IoSlice(B(a)), io::IoSlice(B(b))};
    // From index 1, four bytes replace "ello" and the fifth grows the vector to six.
    EXPECT_EQ(c.write_vectored(Slice<io::IoSlice>(parts, 2)).unwrap(), 5u);
  }
  EXPECT_EQ(vrel_test::str(v), "hELLO!");

  u8 fixed[4] = {'.', '.', '.', '.'};
  io::Cursor<SliceMut<u8>> s(SliceMut<u8>(fixed, 4));
  s.set_position(2);
  // Only indexes 2 and 3 are free, so two of three bytes go in and the next write returns 0.
  EXPECT_EQ(s.write(B("abc")).unwrap(), 2u);
  EXPECT_EQ(s.write(B("d")).unwrap(), 0u);
  EXPECT_EQ(vrel_test::str(Slice<u8>(fixed, 4)), "..ab");
}

TEST(Cursor, ReadsAndSeeks) {
  const std::string text = "0123456789";
  io::Cursor<Slice<u8>> c(B(text));
  u8 buf[4];
  EXPECT_EQ(c.read(SliceMut<u8>(buf, 4)).unwrap(), 4u);
  EXPECT_EQ(vrel_test::str(Slice<u8>(buf, 4)), "0123");
  struct Case {
    io::SeekFrom to;
    long long expect;  // -1: InvalidInput
  };
  // The order matters, since each seek starts where the last success ended. The read left the
  // position at 4, so current(2) gives 6. Seeking to 10 + 5 = 15 is allowed although it is past
  // the end. The two failures must leave 15 untouched, or current(-15) would not reach 0.
  const Case cases[] = {
      {io::SeekFrom::current(2), 6},  {io::SeekFrom::end(-1), 9},  {io::SeekFrom::start(3), 3},
      {io::SeekFrom::end(5), 15},     {io::SeekFrom::current(-20), -1}, {io::SeekFrom::end(-11), -1},
      {io::SeekFrom::current(-15), 0},
  };
  for (const Case& k : cases) {
    io::Result<u64> r = c.seek(k.to);
    if (k.expect < 0) {
      ASSERT_TRUE(r.is_err());
      EXPECT_EQ(r.unwrap_err_unchecked().kind(), ErrorKind::InvalidInput);
      EXPECT_EQ(show<"{}">(r.unwrap_err_unchecked()), "invalid seek to a negative or overflowing position");
    } else {
      EXPECT_EQ(r.unwrap(), static_cast<u64>(k.expect));
    }
  }
  EXPECT_EQ(c.stream_position().unwrap(), 0u);
  c.set_position(u64{1} << 63);
  // 2^63 + (2^63 - 1) is exactly the largest u64, so this seek still succeeds.
  EXPECT_TRUE(c.seek(io::SeekFrom::current(INT64_MAX)).is_ok());
  EXPECT_TRUE(c.seek(io::SeekFrom::current(INT64_MAX)).is_err());  // past 2^64 - 1
  EXPECT_EQ(c.read(SliceMut<u8>(buf, 4)).unwrap(), 0u);             // far past the end
  c.set_position(8);
  String rest;
  EXPECT_EQ(c.read_to_string(rest).unwrap(), 2u);
  EXPECT_EQ(vrel_test::str(rest), "89");
  EXPECT_EQ(show<"{:?}">(io::SeekFrom::end(-2)), "End(-2)");
  EXPECT_EQ(show<"{:?}">(io::SeekFrom::start(5)), "Start(5)");
  // The debug form lists the bytes as numbers; 'a' is 97.
  EXPECT_EQ(show<"{:?}">(io::Cursor<Vec<u8>>(Vec<u8>::from_slice(B("a")))), "Cursor { inner: [97], pos: 0 }");
}

}  // namespace
