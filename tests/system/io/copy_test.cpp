/*
 * Runs io::copy between scripted or in-memory streams, checking the total and what has arrived
 * when either side fails, then reads a whole source into a string.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/system/io/scripted_streams.h"
#include "vrel/system/io/adapters.h"
#include "vrel/system/io/copy.h"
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

TEST(Adapters, CopyAndReadToString) {
  std::string big(20000, 'q');
  // The marker lies in the second chunk, so misplaced data shows up among the identical letters.
  big[12345] = '!';
  // The interruption between the 9000 and 11000 bytes must be retried, not reported.
  ScriptedReader r({Step::data(big.substr(0, 9000)), Step::fail(EINTR), Step::data(big.substr(9000))});
  Vec<u8> out;
  io::VecWriter w(out);
  EXPECT_EQ(io::copy(r, w).unwrap(), big.size());
  EXPECT_EQ(vrel_test::str(out), big);

  ScriptedReader failing({Step::data("abc"), Step::fail(EIO)});
  LimitedWriter lw;
  // A real read error ends the copy, but the three bytes read before it have been written.
  EXPECT_EQ(*io::copy(failing, lw).unwrap_err_unchecked().raw_os_error(), EIO);
  EXPECT_EQ(lw.out, "abc");

  LimitedWriter zero;
  zero.capacity = 0;
  const std::string data = "data";
  io::SliceReader src(B(data));
  EXPECT_EQ(io::copy(src, zero).unwrap_err_unchecked().kind(), ErrorKind::WriteZero);

  // Two characters in three bytes, since the accented letter takes two.
  const std::string utf8 = "h\xc3\xa9";
  io::SliceReader text(B(utf8));
  EXPECT_EQ(vrel_test::str(io::read_to_string(text).unwrap()), "h\xc3\xa9");
}

}  // namespace
