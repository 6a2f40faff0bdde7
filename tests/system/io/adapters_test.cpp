/*
 * Runs the reader adapters over in-memory slices and scripted streams, checking the bytes that
 * come out and what is left behind. Adapters nest, and one built on a named reader advances that
 * reader itself, so the reader must outlive the adapter and its position can be checked
 * afterwards.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/system/io/scripted_streams.h"
#include "vrel/system/io/adapters.h"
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

// ---- adapters -----------------------------------------------------------------------------

TEST(Adapters, TakeAndChain) {
  const std::string one = "first\n", two = "second line\nend";
  io::SliceReader a(B(one)), b(B(two));
  auto both = io::chain(a, io::take(b, 13));
  // read_line appends, so s gathers all three lines, while each result counts only the bytes that
  // call added, newline included; 0 marks the end.
  String s;
  EXPECT_EQ(both.read_line(s).unwrap(), 6u);
  EXPECT_EQ(both.read_line(s).unwrap(), 12u);
  EXPECT_EQ(both.read_line(s).unwrap(), 1u);  // the limit cuts "end" to "e"
  EXPECT_EQ(both.read_line(s).unwrap(), 0u);
  EXPECT_EQ(vrel_test::str(s), "first\nsecond line\ne");
  EXPECT_EQ(vrel_test::str(b.remaining()), "nd");

  // Unbuffered readers chain and take as plain readers.
  ScriptedReader x({Step::data("abc")}), y({Step::data("defg")});
  // The limit spans the join: 3 bytes from x, then 2 of y's 4.
  auto xy = io::take(io::chain(x, y), 5);
  Vec<u8> v;
  EXPECT_EQ(xy.read_to_end(v).unwrap(), 5u);
  EXPECT_EQ(vrel_test::str(v), "abcde");
  EXPECT_EQ(xy.limit(), 0u);
}

TEST(Adapters, BytesLinesSplit) {
  // EINTR is retried inside next(), so three calls yield three bytes; EIO comes out as an item.
  ScriptedReader r({Step::data("ab"), Step::fail(EINTR), Step::data("c"), Step::fail(EIO)});
  auto it = io::bytes(r);
  std::string got;
  for (int i = 0; i < 3; ++i) got.push_back(static_cast<char>(it.next()->unwrap()));
  EXPECT_EQ(got, "abc");
  Option<io::Result<u8>> failed = it.next();
  ASSERT_TRUE(failed.is_some());
  EXPECT_EQ(*failed->unwrap_err_unchecked().raw_os_error(), EIO);
  EXPECT_TRUE(it.next().is_none());

  const std::string text = "one\r\ntwo\n\nthree";
  std::vector<std::string> lines;
  for (const io::Result<String>& l : io::lines(io::SliceReader(B(text)))) lines.push_back(vrel_test::str(l.unwrap()));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three"}));

  // Adjacent delimiters give an empty piece, but the trailing one adds none.
  const std::string recs = "a:bc::d:";
  std::vector<std::string> parts;
  for (const io::Result<Vec<u8>>& p : io::split(io::SliceReader(B(recs)), ':')) parts.push_back(vrel_test::str(p.unwrap()));
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "bc", "", "d"}));

  // A 0xff byte is never valid UTF-8, so only the second line fails.
  const std::string bad = "ok\n\xff\n";
  io::SliceReader br(B(bad));
  auto ls = io::lines(br);
  EXPECT_EQ(vrel_test::str(ls.next()->unwrap()), "ok");
  EXPECT_EQ(ls.next()->unwrap_err_unchecked().kind(), ErrorKind::InvalidData);
}

}  // namespace
