/*
 * Tests the reading calls that build on a single read method: filling a growing byte vector, a
 * string or a fixed range. Each test gives a ScriptedReader a list of steps; the call under test
 * pulls them one read at a time until the script runs out, which reads as end of stream, or a
 * failure stops it. The checks then cover the result, the bytes kept in the destination and,
 * through offered, the ranges the reader was given.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/system/io/scripted_streams.h"
#include "vrel/system/io/read.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace vrel;
using namespace io_test;
using io::ErrorKind;
using vrel_test::show;

namespace {

// ---- read_to_end, read_to_string, read_exact ----------------------------------------------

TEST(ReadToEnd, EmptyStreamLeavesLengthAndReservesRoom) {
  // An empty script returns 0 at once, so a single read ends the loop; the two old bytes stay and
  // the vector has room for at least 34.
  ScriptedReader r({});
  Vec<u8> buf = Vec<u8>::from_slice(B("xy"));
  EXPECT_EQ(r.read_to_end(buf).unwrap(), 0u);
  EXPECT_EQ(vrel_test::str(buf), "xy");
  EXPECT_GE(buf.capacity(), buf.len() + 32);
  ASSERT_EQ(r.offered.size(), 1u);
  EXPECT_GE(r.offered[0], 32u);
}

TEST(ReadToEnd, KeepsBytesReadBeforeAFailure) {
  ScriptedReader r({Step::data("hello"), Step::fail(EIO), Step::data("never")});
  Vec<u8> buf = Vec<u8>::from_slice(B(">"));
  io::Result<usize> res = r.read_to_end(buf);
  ASSERT_TRUE(res.is_err());
  EXPECT_EQ(*res.unwrap_err_unchecked().raw_os_error(), EIO);
  EXPECT_EQ(vrel_test::str(buf), ">hello");
}

TEST(ReadToEnd, RetriesInterruptedAndGrowsAcrossManyReads) {
  std::string big;
  for (int i = 0; i < 70000; ++i) big.push_back(static_cast<char>('a' + i % 26));
  // The last EINTR stands just before the end, so an interrupted read must be retried and not
  // taken for the end.
  ScriptedReader r({Step::data(big.substr(0, 10)), Step::fail(EINTR), Step::data(big.substr(10)),
                    Step::fail(EINTR)});
  Vec<u8> buf;
  EXPECT_EQ(r.read_to_end(buf).unwrap(), big.size());
  EXPECT_EQ(vrel_test::str(buf), big);
  // Every round offers all spare capacity, at least 32 bytes.
  for (size_t n : r.offered) EXPECT_GE(n, 1u);
  EXPECT_GE(r.offered.front(), 32u);
}

TEST(ReadToEnd, ZeroesSpareCapacityForTheDefaultInitializer) {
  Vec<u8> buf = Vec<u8>::with_capacity(256);
  // Dirty the unused capacity so that the reader notices if read_to_end offers it without zeroing
  // it first.
  __builtin_memset(buf.as_mut_ptr(), 0xAA, 256);
  ScriptedReader r({Step::data("abc")});
  EXPECT_EQ(r.read_to_end(buf).unwrap(), 3u);
  EXPECT_FALSE(r.saw_nonzero_spare);
  EXPECT_EQ(show<"{:?}">(r.initializer()), "Initializer(true)");
  EXPECT_EQ(show<"{:?}">(io::Initializer::nop()), "Initializer(false)");
}

TEST(ReadToEnd, AReaderClaimingTooMuchPanics) {
  ScriptedReader r({});
  // The reader returns the offered length plus one; the panic text shows that the count is checked
  // against the range.
  r.lie = true;
  Vec<u8> buf;
  VREL_EXPECT_PANIC((void)r.read_to_end(buf), "assertion failed: n <= buf.len()");
}

TEST(ReadToString, KeepsOnlyValidNewText) {
  struct Case {
    std::vector<Step> script;
    std::string after;     // string contents after the call
    ErrorKind kind;        // of the error, or Other for success
    bool ok;
  };
  const std::string e_acute = "\xc3\xa9";
  const Case cases[] = {
      {{Step::data("text " + e_acute)}, "old text " + e_acute, ErrorKind::Other, true},
      // Ends inside a two-byte sequence: nothing of the new bytes stays.
      {{Step::data("abc\xc3")}, "old", ErrorKind::InvalidData, false},
      // A failure after valid text: the text stays, the failure is reported.
      {{Step::data("ok"), Step::fail(EIO)}, "old ok", ErrorKind::Other, false},
      // A failure after invalid bytes: the failure wins, the bytes go.
      {{Step::data("\xff"), Step::fail(ECONNRESET)}, "old", ErrorKind::ConnectionReset, false},
  };
  for (const Case& c : cases) {
    ScriptedReader r(c.script);
    // The starting text follows from the expected one: rows that keep new text begin with "old ",
    // the others with "old" alone.
    String s = String::from(c.after.rfind("old ", 0) == 0 ? Str("old ") : Str("old"));
    io::Result<usize> res = r.read_to_string(s);
    EXPECT_EQ(res.is_ok(), c.ok);
    if (res.is_err()) {
      EXPECT_EQ(res.unwrap_err_unchecked().kind(), c.kind);
      if (c.kind == ErrorKind::InvalidData) {
        EXPECT_EQ(show<"{}">(res.unwrap_err_unchecked()), "stream did not contain valid UTF-8");
      }
    }
    EXPECT_EQ(vrel_test::str(s), c.after);
  }
}

TEST(ReadExact, FillsOrFailsWithUnexpectedEof) {
  // An empty range makes no call.
  ScriptedReader none({Step::fail(EIO)});
  // The EIO step would surface if read were called at all.
  EXPECT_TRUE(none.read_exact(SliceMut<u8>()).is_ok());
  EXPECT_TRUE(none.offered.empty());

  ScriptedReader r({Step::data("ab"), Step::fail(EINTR), Step::data("cd")});
  u8 buf[4];
  EXPECT_TRUE(r.read_exact(SliceMut<u8>(buf, 4)).is_ok());
  EXPECT_EQ(vrel_test::str(Slice<u8>(buf, 4)), "abcd");

  // Three of six bytes arrive, then a read of 0 means the end came too early.
  ScriptedReader shortr({Step::data("xyz")});
  u8 six[6] = {};
  io::Result<Unit> e = shortr.read_exact(SliceMut<u8>(six, 6));
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(e.unwrap_err_unchecked().kind(), ErrorKind::UnexpectedEof);
  EXPECT_EQ(show<"{}">(e.unwrap_err_unchecked()), "failed to fill whole buffer");
  EXPECT_EQ(vrel_test::str(Slice<u8>(six, 3)), "xyz");  // what was read stays

  ScriptedReader failing({Step::data("a"), Step::fail(EBADF)});
  // The stream's own error comes through; it is not turned into UnexpectedEof.
  EXPECT_EQ(*failing.read_exact(SliceMut<u8>(six, 6)).unwrap_err_unchecked().raw_os_error(), EBADF);
}

}  // namespace
