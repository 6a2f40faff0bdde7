/*
 * Runs read_until and read_line over a reader that plays back a script of data blocks and errors.
 * Bytes pass from the script into the caller's Vec or String, which both methods append to. After
 * a failure read_until keeps the bytes already appended, while read_line leaves the string as it
 * was.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/system/io/scripted_streams.h"
#include "vrel/system/io/buf_read.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace vrel;
using namespace io_test;
using io::ErrorKind;
using vrel_test::show;

namespace {

// ---- read_until, read_line ------------------------------------------------------------------

TEST(ReadUntil, StopsAfterTheDelimiterAcrossRefills) {
  ScriptedBufReader r({Step::data(",rest"), Step::data("ab"), Step::fail(EINTR), Step::data("c,d")});
  Vec<u8> buf;
  EXPECT_EQ(r.read_until(',', buf).unwrap(), 1u);  // the delimiter alone
  EXPECT_EQ(vrel_test::str(buf), ",");
  buf.clear();
  // The EINTR never reaches the caller: the read is tried again, and 4 + 2 + 2 bytes make 8.
  EXPECT_EQ(r.read_until(',', buf).unwrap(), 8u);  // "rest" + "ab" + "c,"
  EXPECT_EQ(vrel_test::str(buf), "restabc,");
  buf.clear();
  EXPECT_EQ(r.read_until(',', buf).unwrap(), 1u);  // "d" and the end
  EXPECT_EQ(r.read_until(',', buf).unwrap(), 0u);
  EXPECT_EQ(vrel_test::str(buf), "d");
}

TEST(ReadUntil, KeepsWhatWasAppendedBeforeAFailure) {
  ScriptedBufReader r({Step::data("abc"), Step::fail(EIO)});
  Vec<u8> buf;
  // The newline never comes, so the error replaces the count and the three bytes show only in buf.
  io::Result<usize> res = r.read_until('\n', buf);
  EXPECT_EQ(*res.unwrap_err_unchecked().raw_os_error(), EIO);
  EXPECT_EQ(vrel_test::str(buf), "abc");
}

TEST(ReadLine, ValidatesTheNewLineOnly) {
  ScriptedBufReader r({Step::data("one\ntw\xff\nthree")});
  String s;
  EXPECT_EQ(r.read_line(s).unwrap(), 4u);
  EXPECT_EQ(vrel_test::str(s), "one\n");
  // The bad line is used up although none of it is appended, so the next call goes on at "three".
  io::Result<usize> bad = r.read_line(s);
  EXPECT_EQ(bad.unwrap_err_unchecked().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(vrel_test::str(s), "one\n");
  EXPECT_EQ(r.read_line(s).unwrap(), 5u);
  EXPECT_EQ(vrel_test::str(s), "one\nthree");
}

}  // namespace
