/*
 * Moves short strings through the in-memory writers and reader and compares the returned counts
 * with the bytes that arrive. The vector writer grows its target, while the slice writer stops
 * once its fixed room is full. The slice reader is drained in steps, so each expected count
 * depends on the calls before it.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/system/io/scripted_streams.h"
#include "vrel/system/io/byte_buffers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace vrel;
using namespace io_test;
using io::ErrorKind;
using vrel_test::show;

namespace {

// ---- byte buffers, cursors, null streams --------------------------------------------------

TEST(VecWriter, AppendsEverything) {
  Vec<u8> v = Vec<u8>::from_slice(B("<"));
  io::VecWriter w(v);
  EXPECT_EQ(w.write(B("ab")).unwrap(), 2u);
  const std::string x = "cd", y = "", z = "efg";
  io::IoSlice parts[] = {io::IoSlice(B(x)), io::IoSlice(B(y)), io::IoSlice(B(z))};
  // The empty middle slice adds nothing to the count: 2 + 0 + 3 = 5.
  EXPECT_EQ(w.write_vectored(Slice<io::IoSlice>(parts, 3)).unwrap(), 5u);
  EXPECT_TRUE(w.write_all(B(">")).is_ok());
  EXPECT_TRUE(w.flush().is_ok());
  EXPECT_TRUE(w.is_write_vectored());
  EXPECT_EQ(vrel_test::str(v), "<abcdefg>");
}

TEST(SliceWriter, FillsWhatFitsThenWriteZero) {
  u8 room[4] = {};
  io::SliceWriter w(SliceMut<u8>(room, 4));
  // Four of the ten bytes fit. After that no progress is possible, so write_all reports WriteZero,
  // and the bytes already stored stay.
  io::Result<Unit> r = w.write_all(B("0123456789"));
  EXPECT_EQ(r.unwrap_err_unchecked().kind(), ErrorKind::WriteZero);
  EXPECT_EQ(vrel_test::str(Slice<u8>(room, 4)), "0123");
  // A plain write to a full slice is a success with count 0; only write_all turns that into an
  // error.
  EXPECT_EQ(w.write(B("x")).unwrap(), 0u);
  EXPECT_TRUE(w.remaining().is_empty());

  u8 more[5] = {};
  io::SliceWriter v(SliceMut<u8>(more, 5));
  const std::string a = "abc", b = "defg";
  io::IoSlice parts[] = {io::IoSlice(B(a)), io::IoSlice(B(b))};
  // All of "abc" and the first two bytes of "defg" fill the room of five.
  EXPECT_EQ(v.write_vectored(Slice<io::IoSlice>(parts, 2)).unwrap(), 5u);
  EXPECT_EQ(vrel_test::str(Slice<u8>(more, 5)), "abcde");
}

TEST(SliceReader, ReadsAndBuffers) {
  const std::string text = "line one\nline two\n";
  io::SliceReader r(B(text));
  String s;
  // The count includes the newline: 8 + 1 = 9.
  EXPECT_EQ(r.read_line(s).unwrap(), 9u);
  u8 four[4];
  EXPECT_TRUE(r.read_exact(SliceMut<u8>(four, 4)).is_ok());
  EXPECT_EQ(vrel_test::str(Slice<u8>(four, 4)), "line");
  Vec<u8> rest;
  // The text has 18 bytes, and 9 + 4 are already consumed, which leaves 5.
  EXPECT_EQ(r.read_to_end(rest).unwrap(), 5u);
  EXPECT_EQ(vrel_test::str(rest), " two\n");
  EXPECT_EQ(r.read(SliceMut<u8>(four, 4)).unwrap(), 0u);

  const std::string ab = "ab";
  io::SliceReader shortr(B(ab));
  EXPECT_EQ(shortr.read_exact(SliceMut<u8>(four, 4)).unwrap_err_unchecked().kind(), ErrorKind::UnexpectedEof);
  // A failed read_exact still leaves the available bytes at the front, here over the earlier
  // "line".
  EXPECT_EQ(vrel_test::str(Slice<u8>(four, 2)), "ab");
}

}  // namespace
