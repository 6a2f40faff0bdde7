#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/system/io/buffered/streams.h"
#include "vrel/system/io/adapters.h"
#include "vrel/system/io/buffered/buf_reader.h"
#include "vrel/system/sys/unix/fd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vrel;
using buffered_test::Act;
using buffered_test::RecordingReader;
using io::ErrorKind;
using io::SeekFrom;
using vrel_test::show;

namespace {

std::string digits(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + i % 10));
  return s;
}

std::string read_n(io::BufReader<RecordingReader&>& r, size_t n) {
  std::string out(n, '\0');
  usize got = r.read(SliceMut<u8>(reinterpret_cast<u8*>(out.data()), n)).unwrap();
  out.resize(got);
  return out;
}

TEST(BufReader, LongReadsBypassTheEmptyBufferShortOnesFillIt) {
  struct Case {
    std::vector<size_t> reads;         // destination lengths, in order
    std::vector<size_t> inner_offers;  // what the inner reader was offered, in order
    std::vector<size_t> results;
  };
  const Case cases[] = {
      {{8}, {8}, {8}},                       // as long as the capacity: straight through
      {{20}, {20}, {20}},                    // longer: the whole range, one call
      {{7}, {8}, {7}},                       // shorter: fills the buffer first
      {{7, 8}, {8}, {7, 1}},                 // the one byte left is served before any bypass
      {{7, 8, 8}, {8, 8}, {7, 1, 8}},        // then the buffer is empty again: bypass
      {{3, 3, 3, 3}, {8, 8}, {3, 3, 2, 3}},  // a read never spans a refill
      {{0}, {8}, {0}},                       // an empty range still fills the buffer (no bypass)
  };
  for (const Case& c : cases) {
    RecordingReader inner(digits(64));
    io::BufReader r(8, inner);
    std::vector<size_t> results;
    for (size_t n : c.reads) results.push_back(read_n(r, n).size());
    EXPECT_EQ(inner.offered, c.inner_offers) << c.reads.size();
    EXPECT_EQ(results, c.results);
  }
}

TEST(BufReader, ServesBytesInOrderThroughEveryReadingOperation) {
  const std::string text = "alpha\nbeta\n\ngamma with a longer line than the buffer\nend";
  RecordingReader inner(text);
  inner.script = {Act::upto(3), Act::fail(EINTR), Act::upto(5)};  // short and interrupted reads
  io::BufReader r(16, inner);
  String line;
  std::vector<std::string> lines;
  for (;;) {
    line.clear();
    if (r.read_line(line).unwrap() == 0) break;
    lines.push_back(vrel_test::str(line));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"alpha\n", "beta\n", "\n", "gamma with a longer line than the buffer\n", "end"}));

  RecordingReader again(text);
  io::BufReader r2(4, again);
  u8 two[2];
  ASSERT_TRUE(r2.read_exact(SliceMut<u8>(two, 2)).is_ok());
  Vec<u8> rest;
  EXPECT_EQ(r2.read_to_end(rest).unwrap(), text.size() - 2);
  EXPECT_EQ("al" + vrel_test::str(rest), text);
}

TEST(BufReader, ConsumeStopsAtWhatIsBuffered) {
  RecordingReader inner("abcdefghijklmnop");
  io::BufReader r(8, inner);
  EXPECT_EQ(vrel_test::str(r.fill_buf().unwrap()), "abcdefgh");
  r.consume(3);
  EXPECT_EQ(vrel_test::str(r.buffer()), "defgh");
  r.consume(1000);  // more than buffered: empties it and no more
  EXPECT_TRUE(r.buffer().is_empty());
  r.consume(static_cast<usize>(-1));
  EXPECT_EQ(inner.offered.size(), 1u);
  EXPECT_EQ(vrel_test::str(r.fill_buf().unwrap()), "ijklmnop");  // the next block, no byte skipped
  EXPECT_EQ(inner.offered.size(), 2u);
}

TEST(BufReader, FillErrorsComeBackUnchangedAndLeaveNothingBuffered) {
  RecordingReader inner("abc");
  inner.script = {Act::fail(EINTR), Act::fail(EIO)};
  io::BufReader r(8, inner);
  // fill_buf itself retries nothing.
  EXPECT_EQ(r.fill_buf().unwrap_err_unchecked().kind(), ErrorKind::Interrupted);
  EXPECT_EQ(*r.fill_buf().unwrap_err_unchecked().raw_os_error(), EIO);
  EXPECT_TRUE(r.buffer().is_empty());
  EXPECT_EQ(vrel_test::str(r.fill_buf().unwrap()), "abc");
  EXPECT_EQ(inner.offered.size(), 3u);
}

TEST(BufReader, ReadVectoredBypassesOnTheTotalAndFillsSlicesInOrder) {
  RecordingReader inner(digits(40));
  io::BufReader r(8, inner);
  u8 a[3], b[5], c[4];
  io::IoSliceMut big[] = {io::IoSliceMut(SliceMut<u8>(a, 3)), io::IoSliceMut(SliceMut<u8>(b, 5))};
  // 3 + 5 = the capacity, nothing buffered: straight through (the inner reader's default
  // vectored read takes the first slice).
  EXPECT_EQ(r.read_vectored(SliceMut<io::IoSliceMut>(big, 2)).unwrap(), 3u);
  EXPECT_EQ(inner.offered, std::vector<size_t>{3});
  io::IoSliceMut small[] = {io::IoSliceMut(SliceMut<u8>(a, 3)), io::IoSliceMut(SliceMut<u8>(c, 4))};
  EXPECT_EQ(r.read_vectored(SliceMut<io::IoSliceMut>(small, 2)).unwrap(), 7u);
  EXPECT_EQ(inner.offered, (std::vector<size_t>{3, 8}));
  EXPECT_EQ(vrel_test::str(Slice<u8>(a, 3)) + vrel_test::str(Slice<u8>(c, 4)), "3456789");
  // One byte left: served from the buffer, only the first slice touched.
  EXPECT_EQ(r.read_vectored(SliceMut<io::IoSliceMut>(small, 2)).unwrap(), 1u);
  EXPECT_EQ(a[0], '0');
}

TEST(BufReader, ReadExactFromTheBufferMakesNoCall) {
  RecordingReader inner("0123456789");
  io::BufReader r(8, inner);
  u8 one;
  ASSERT_TRUE(r.read_exact(SliceMut<u8>(&one, 1)).is_ok());
  u8 seven[7];
  ASSERT_TRUE(r.read_exact(SliceMut<u8>(seven, 7)).is_ok());
  EXPECT_EQ(inner.offered.size(), 1u);
  u8 five[5];
  io::Result<Unit> e = r.read_exact(SliceMut<u8>(five, 5));  // only "89" are left
  EXPECT_EQ(e.unwrap_err_unchecked().kind(), ErrorKind::UnexpectedEof);
  EXPECT_EQ(vrel_test::str(Slice<u8>(five, 2)), "89");
}

TEST(BufReader, ZeroesItsBufferOnlyForAReaderThatAsks) {
  RecordingReader asks("xyz");
  asks.zeroing = true;
  io::BufReader r(4096, asks);
  EXPECT_EQ(r.initializer().should_initialize(), true);
  (void)r.fill_buf().unwrap();
  EXPECT_FALSE(asks.saw_nonzero);

  RecordingReader nop("xyz");
  EXPECT_FALSE(io::BufReader(16, nop).initializer().should_initialize());
}

TEST(BufReader, AReaderClaimingMoreThanOfferedPanics) {
  RecordingReader inner("abc");
  inner.lie = true;
  io::BufReader r(8, inner);
  VREL_EXPECT_PANIC_CAUGHT((void)r.fill_buf(), "assertion failed: n <= buf.len()");
}

TEST(BufReader, SeekCountsFromWhereTheCallerIsAndDiscardsTheBuffer) {
  RecordingReader inner(digits(30));
  io::BufReader r(8, inner);
  EXPECT_EQ(read_n(r, 3), "012");  // the inner reader is at 8
  // The position without a seek of the buffer: the inner reader is asked, nothing is dropped.
  EXPECT_EQ(r.stream_position().unwrap(), 3u);
  EXPECT_EQ(r.buffer().len(), 5u);

  EXPECT_EQ(r.seek(SeekFrom::current(2)).unwrap(), 5u);
  EXPECT_TRUE(r.buffer().is_empty());
  EXPECT_EQ(read_n(r, 2), "56");
  EXPECT_EQ(r.seek(SeekFrom::current(-4)).unwrap(), 3u);
  EXPECT_EQ(r.seek(SeekFrom::end(-2)).unwrap(), 28u);
  EXPECT_EQ(read_n(r, 5), "89");
  EXPECT_EQ(r.seek(SeekFrom::start(10)).unwrap(), 10u);
  EXPECT_EQ(read_n(r, 1), "0");
  EXPECT_EQ(inner.seeks.back(), SeekFrom::start(10));
  // An offset that the correction would overflow: first back to the caller's place, then the
  // offset itself.
  inner.seeks.clear();
  EXPECT_EQ(r.seek(SeekFrom::current(INT64_MIN)).unwrap_err_unchecked().kind(), ErrorKind::InvalidInput);
  ASSERT_EQ(inner.seeks.size(), 2u);
  EXPECT_EQ(inner.seeks[0], SeekFrom::current(-7));
  EXPECT_EQ(inner.seeks[1], SeekFrom::current(INT64_MIN));
  EXPECT_EQ(inner.pos, 11u);
}

TEST(BufReader, SeekRelativeStaysInsideTheBufferWhenItCan) {
  RecordingReader inner(digits(30));
  io::BufReader r(8, inner);
  EXPECT_EQ(read_n(r, 4), "0123");
  ASSERT_TRUE(r.seek_relative(-4).is_ok());  // back to the buffer's start
  EXPECT_EQ(read_n(r, 1), "0");
  ASSERT_TRUE(r.seek_relative(7).is_ok());  // up to the buffer's end
  EXPECT_TRUE(inner.seeks.empty());
  EXPECT_EQ(read_n(r, 2), "89");             // the next block: bytes 8 to 15
  ASSERT_TRUE(r.seek_relative(-4).is_ok());  // before it: a real seek
  ASSERT_EQ(inner.seeks.size(), 1u);
  EXPECT_EQ(read_n(r, 2), "67");             // the block from 6 on
  ASSERT_TRUE(r.seek_relative(9).is_ok());   // past its end
  EXPECT_EQ(inner.seeks.size(), 2u);
  EXPECT_EQ(read_n(r, 1), "7");
}

TEST(BufReader, OverARealFileBorrowedOrOwned) {
  char dir[] = "/tmp/vrel_bufreader_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/lines.txt";
  std::string text;
  for (int i = 0; i < 500; ++i) text += std::string(static_cast<size_t>(i % 97), 'x') + std::to_string(i) + "\n";
  {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  sys::unix::FileDesc fd = sys::unix::FileDesc::new_(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  {
    io::BufReader<sys::unix::FileDesc&> borrowed(64, fd);  // lines longer than the buffer too
    EXPECT_FALSE(borrowed.initializer().should_initialize());
    std::string got;
    for (auto& line : io::lines(borrowed)) got += vrel_test::str(std::move(line).unwrap()) + "\n";
    EXPECT_EQ(got, text);
  }
  ASSERT_EQ(::lseek(fd.raw(), 0, SEEK_SET), 0);
  io::BufReader owned(std::move(fd));
  String all;
  EXPECT_EQ(owned.read_to_string(all).unwrap(), text.size());
  EXPECT_EQ(show<"{:?}">(owned).rfind("BufReader { reader: FileDesc { fd: ", 0), 0u);
  EXPECT_EQ(owned.capacity(), io::DEFAULT_BUF_SIZE);
  sys::unix::FileDesc back = std::move(owned).into_inner();
  EXPECT_GE(back.raw(), 0);
  ::unlink(path.c_str());
  ::rmdir(dir);
}

}  // namespace
