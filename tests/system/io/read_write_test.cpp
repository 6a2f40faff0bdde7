/*
 * Tests the stream layer end to end: reading, buffered reading, writing, formatted output,
 * in-memory streams, cursors and adapters. The scripted helpers at the top stand in for real
 * streams: the readers hand out steps from the front of a queue, and the writer caps, fails or
 * counts calls, so a test can place a short transfer or an errno value at an exact point. The
 * tests then check the returned count or error kind together with what reached the destination,
 * since partial progress is part of the contract.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/system/io/adapters.h"
#include "vrel/system/io/buf_read.h"
#include "vrel/system/io/cursor.h"
#include "vrel/system/io/byte_buffers.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/copy.h"
#include "vrel/system/io/null_streams.h"
#include "vrel/system/io/write.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

using namespace vrel;
using io::ErrorKind;
using vrel_test::show;


namespace {

// The slice borrows the string's bytes, so the string must outlive it. A literal passed here makes
// a temporary that lasts to the end of the full expression; slices kept longer need a named
// string.
Slice<u8> B(const std::string& s) { return Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }

// One step of a scripted stream: some bytes, or a failure.
struct Step {
  std::string bytes;
  int os_error = 0;  // nonzero: fail with this error number
  static Step data(std::string b) { return Step{std::move(b), 0}; }
  static Step fail(int code) { return Step{"", code}; }
};

// A reader that plays a script, one step per call (a data step longer than the range offered
// is split), then reports the end. Remembers every range it was offered.
struct ScriptedReader final : io::Read {
  std::deque<Step> steps;
  std::vector<size_t> offered;
  // Stays true once any offered range held a nonzero byte on entry to read.
  bool saw_nonzero_spare = false;
  bool lie = false;  // claim one byte more than offered

  explicit ScriptedReader(std::vector<Step> s) : steps(s.begin(), s.end()) {}

  io::Result<usize> read(SliceMut<u8> buf) override {
    offered.push_back(buf.len());
    for (usize i = 0; i < buf.len(); ++i) saw_nonzero_spare |= buf.data()[i] != 0;
    // Comes before the script, so a lying reader uses up no step and writes nothing.
    if (lie) return Ok(buf.len() + 1);
    if (steps.empty()) return Ok(usize{0});
    Step& s = steps.front();
    if (s.os_error != 0) {
      // Copied out first: pop_front destroys the step that s refers to.
      int code = s.os_error;
      steps.pop_front();
      return Err(io::Error::from_raw_os_error(code));
    }
    // A 5-byte step offered a range of 3 gives 3 bytes now and keeps 2 for the next call.
    usize n = std::min(buf.len(), s.bytes.size());
    std::memcpy(buf.data(), s.bytes.data(), n);
    s.bytes.erase(0, n);
    // An emptied step left in the queue would make the next call return 0, which callers take for
    // the end.
    if (s.bytes.empty()) steps.pop_front();
    return Ok(n);
  }
};

// A buffered reader over a script: each step is one refill.
struct ScriptedBufReader final : io::BufRead {
  std::deque<Step> steps;
  // Unread rest of the present step. Slices from fill_buf point into it, so consume or a refill
  // invalidates them.
  std::string current;
  int fills = 0;

  explicit ScriptedBufReader(std::vector<Step> s) : steps(s.begin(), s.end()) {}

  io::Result<usize> read(SliceMut<u8> buf) override {
    Slice<u8> a = VREL_TRY(fill_buf());
    usize n = std::min(a.len(), buf.len());
    std::memcpy(buf.data(), a.data(), n);
    // Must follow the copy, because consume erases from the string that a points into.
    consume(n);
    return Ok(n);
  }
  io::Result<Slice<u8>> fill_buf() override {
    ++fills;
    // Takes a step only when nothing is left over, so unread bytes are not lost. A failing step is
    // removed and leaves current empty, so the next call goes on with the following step; with no
    // steps left the empty slice marks the end.
    if (current.empty() && !steps.empty()) {
      Step s = steps.front();
      steps.pop_front();
      if (s.os_error != 0) return Err(io::Error::from_raw_os_error(s.os_error));
      current = s.bytes;
    }
    return Ok(B(current));
  }
  // std::string::erase clamps the count, so an amt beyond the buffered bytes just empties current.
  void consume(usize amt) override { current.erase(0, amt); }
};

// A writer that takes at most `per_call` bytes a call until `capacity` is used up, then takes
// nothing; optional failures before given calls.
struct LimitedWriter final : io::Write {
  std::string out;
  size_t per_call = SIZE_MAX;
  // Total for the life of the writer, counted against out. It must not be set below out.size(), or
  // the subtraction in write wraps around.
  size_t capacity = SIZE_MAX;
  std::deque<int> failures;  // error numbers for the next calls (0: no failure)
  // Calls that fail are counted too, as the increment comes before the failure check.
  int calls = 0;
  bool vectored = false;

  io::Result<usize> write(Slice<u8> buf) override {
    ++calls;
    if (!failures.empty()) {
      int f = failures.front();
      failures.pop_front();
      if (f != 0) return Err(io::Error::from_raw_os_error(f));
    }
    // The smallest of the three limits wins: with capacity 2, "hello" gives 2 and the next call
    // gives 0, which is a success and not an error.
    usize n = std::min({buf.len(), per_call, capacity - out.size()});
    out.append(reinterpret_cast<const char*>(buf.data()), n);
    return Ok(n);
  }
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) override {
    if (!vectored) return io::Write::write_vectored(bufs);
    ++calls;
    // One budget covers all slices of the call: with per_call 5, "abc" and "defgh" give 3 and 2,
    // and later slices give 0. The failures queue is not consulted on this path.
    usize budget = std::min(per_call, capacity - out.size()), total = 0;
    for (const io::IoSlice& b : bufs) {
      usize n = std::min(b.len(), budget - total);
      out.append(reinterpret_cast<const char*>(b.data()), n);
      total += n;
    }
    return Ok(total);
  }
  bool is_write_vectored() const override { return vectored; }
  io::Result<Unit> flush() override { return Ok(); }
};

// ---- read_to_end, read_to_string, read_exact ----------------------------------------------

TEST(ReadToEnd, EmptyStreamLeavesLengthAndReservesRoom) {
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
  // The 69990-byte step is split over as many reads as the growing capacity needs. The final EINTR
  // comes just before the end and must be retried, not taken for the end.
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
  // Marks the spare bytes so the reader can tell whether they were zeroed before being offered.
  __builtin_memset(buf.as_mut_ptr(), 0xAA, 256);
  ScriptedReader r({Step::data("abc")});
  EXPECT_EQ(r.read_to_end(buf).unwrap(), 3u);
  EXPECT_FALSE(r.saw_nonzero_spare);
  EXPECT_EQ(show<"{:?}">(r.initializer()), "Initializer(true)");
  EXPECT_EQ(show<"{:?}">(io::Initializer::nop()), "Initializer(false)");
}

TEST(ReadToEnd, AReaderClaimingTooMuchPanics) {
  ScriptedReader r({});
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
    // The start text is derived from the expected result: "old " where new text is kept, "old"
    // where it is dropped.
    String s = String::from(c.after.rfind("old ", 0) == 0 ? Str("old ") : Str("old"));
    io::Result<usize> res = r.read_to_string(s);
    EXPECT_EQ(res.is_ok(), c.ok);
    if (res.is_err()) {
      // EIO maps to kind Other, so the third row checks a real kind; a successful row never gets
      // here.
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
  EXPECT_TRUE(none.read_exact(SliceMut<u8>()).is_ok());
  EXPECT_TRUE(none.offered.empty());

  ScriptedReader r({Step::data("ab"), Step::fail(EINTR), Step::data("cd")});
  u8 buf[4];
  EXPECT_TRUE(r.read_exact(SliceMut<u8>(buf, 4)).is_ok());
  EXPECT_EQ(vrel_test::str(Slice<u8>(buf, 4)), "abcd");

  ScriptedReader shortr({Step::data("xyz")});
  u8 six[6] = {};
  // Gets 3 of 6 bytes, then a read of 0, which becomes UnexpectedEof.
  io::Result<Unit> e = shortr.read_exact(SliceMut<u8>(six, 6));
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(e.unwrap_err_unchecked().kind(), ErrorKind::UnexpectedEof);
  EXPECT_EQ(show<"{}">(e.unwrap_err_unchecked()), "failed to fill whole buffer");
  EXPECT_EQ(vrel_test::str(Slice<u8>(six, 3)), "xyz");  // what was read stays

  ScriptedReader failing({Step::data("a"), Step::fail(EBADF)});
  EXPECT_EQ(*failing.read_exact(SliceMut<u8>(six, 6)).unwrap_err_unchecked().raw_os_error(), EBADF);
}

// ---- read_until, read_line ------------------------------------------------------------------

TEST(ReadUntil, StopsAfterTheDelimiterAcrossRefills) {
  // The first step is split by the delimiter, leaving "rest" buffered for the second call; that
  // call then crosses two refills and an EINTR before it finds the next comma.
  ScriptedBufReader r({Step::data(",rest"), Step::data("ab"), Step::fail(EINTR), Step::data("c,d")});
  Vec<u8> buf;
  EXPECT_EQ(r.read_until(',', buf).unwrap(), 1u);  // the delimiter alone
  EXPECT_EQ(vrel_test::str(buf), ",");
  buf.clear();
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
  // No newline arrives before the EIO. Unlike read_line on bad text, read_until leaves the
  // appended bytes in place.
  io::Result<usize> res = r.read_until('\n', buf);
  EXPECT_EQ(*res.unwrap_err_unchecked().raw_os_error(), EIO);
  EXPECT_EQ(vrel_test::str(buf), "abc");
}

TEST(ReadLine, ValidatesTheNewLineOnly) {
  ScriptedBufReader r({Step::data("one\ntw\xff\nthree")});
  String s;
  EXPECT_EQ(r.read_line(s).unwrap(), 4u);
  EXPECT_EQ(vrel_test::str(s), "one\n");
  // The bad line "tw\xff\n" is consumed from the reader though nothing is appended, so the next
  // call starts at "three".
  io::Result<usize> bad = r.read_line(s);
  EXPECT_EQ(bad.unwrap_err_unchecked().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(vrel_test::str(s), "one\n");
  EXPECT_EQ(r.read_line(s).unwrap(), 5u);
  EXPECT_EQ(vrel_test::str(s), "one\nthree");
}

// ---- write_all, write_all_vectored, IoSlice --------------------------------------------------

TEST(WriteAll, WriteZeroAfterPartialProgress) {
  LimitedWriter w;
  // write_all gets 2 bytes out, then an Ok(0) for the remaining three, which it reports as
  // WriteZero.
  w.capacity = 2;
  io::Result<Unit> r = w.write_all(B("hello"));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.unwrap_err_unchecked().kind(), ErrorKind::WriteZero);
  EXPECT_EQ(show<"{}">(r.unwrap_err_unchecked()), "failed to write whole buffer");
  EXPECT_EQ(w.out, "he");
}

TEST(WriteAll, RetriesInterruptedAndShortWrites) {
  LimitedWriter w;
  w.per_call = 3;
  // Four calls: "abc", EINTR, "def", then "gh" with the queue already empty.
  w.failures = {0, EINTR, 0};
  EXPECT_TRUE(w.write_all(B("abcdefgh")).is_ok());
  EXPECT_EQ(w.out, "abcdefgh");

  LimitedWriter broken;
  broken.failures = {EPIPE};
  EXPECT_EQ(broken.write_all(B("x")).unwrap_err_unchecked().kind(), ErrorKind::BrokenPipe);
}

TEST(WriteAllVectored, EmptySequenceMakesNoCall) {
  LimitedWriter w;
  w.vectored = true;
  // A vectored write of these would return 0, which looks like a writer that takes nothing, so the
  // empty slices must be skipped before the first call.
  io::IoSlice empties[] = {io::IoSlice(B("")), io::IoSlice(), io::IoSlice(B(""))};
  EXPECT_TRUE(w.write_all_vectored(SliceMut<io::IoSlice>(empties, 3)).is_ok());
  EXPECT_EQ(w.calls, 0);
  EXPECT_TRUE(w.write_all_vectored(SliceMut<io::IoSlice>()).is_ok());
  EXPECT_EQ(w.calls, 0);
}

TEST(WriteAllVectored, ContinuesFromTheRightByte) {
  for (bool vectored : {true, false}) {
    LimitedWriter w;
    w.vectored = vectored;
    w.per_call = 5;  // the first call takes "abc" and part of the second slice
    const std::string a = "abc", b = "defgh", c = "", d = "ij";
    io::IoSlice parts[] = {io::IoSlice(B(a)), io::IoSlice(B(b)), io::IoSlice(B(c)), io::IoSlice(B(d))};
    // With vectored on, the first call ends after "de" and the second starts inside the same slice
    // at "fgh", passes the empty one and finishes with "ij". With it off, the default
    // write_vectored must give the same output.
    EXPECT_TRUE(w.write_all_vectored(SliceMut<io::IoSlice>(parts, 4)).is_ok());
    EXPECT_EQ(w.out, "abcdefghij");
  }
  LimitedWriter full;
  full.vectored = true;
  full.capacity = 4;
  const std::string a = "abc", b = "def";
  io::IoSlice parts[] = {io::IoSlice(B(a)), io::IoSlice(B(b))};
  EXPECT_EQ(full.write_all_vectored(SliceMut<io::IoSlice>(parts, 2)).unwrap_err_unchecked().kind(),
            ErrorKind::WriteZero);
  EXPECT_EQ(full.out, "abcd");
}

TEST(IoSlice, AdvanceDropsWholeSlicesAndMovesTheRest) {
  const std::string a = "ab", b = "cde", c = "f";
  struct Case {
    usize n;
    size_t left;
    std::string first;
  };
  // n = 2 ends exactly on a slice border, so "ab" goes away whole and no empty slice is left in
  // front. n = 4 drops "ab" and two bytes of "cde", leaving "e" and "f". n = 9 is more than the 6
  // bytes present and gives an empty range, not a panic.
  const Case cases[] = {{0, 3, "ab"}, {1, 3, "b"}, {2, 2, "cde"}, {4, 2, "e"}, {5, 1, "f"}, {6, 0, ""}, {9, 0, ""}};
  for (const Case& k : cases) {
    // Rebuilt for each case, since advance takes a mutable range and may shorten the first slice
    // it keeps.
    io::IoSlice parts[] = {io::IoSlice(B(a)), io::IoSlice(B(b)), io::IoSlice(B(c))};
    SliceMut<io::IoSlice> rest = io::IoSlice::advance(SliceMut<io::IoSlice>(parts, 3), k.n);
    EXPECT_EQ(rest.len(), k.left) << k.n;
    if (!rest.is_empty()) {
      EXPECT_EQ(vrel_test::str(rest[0].as_slice()), k.first) << k.n;
    }
  }
  io::IoSlice one(B(a));
  one.advance(2);
  EXPECT_TRUE(one.is_empty());
  // Advancing a single slice is strict: one is empty by now, so even 1 is too far.
  VREL_EXPECT_PANIC(one.advance(1), "advancing IoSlice beyond its length");
  u8 m[3] = {1, 2, 3};
  io::IoSliceMut ms(SliceMut<u8>(m, 3));
  ms.advance(1);
  EXPECT_EQ(show<"{:?}">(ms), "[2, 3]");
  VREL_EXPECT_PANIC(ms.advance(3), "advancing IoSlice beyond its length");
}

// ---- formatted writing --------------------------------------------------------------------

struct FailingDisplay {};

}  // namespace

// Stands outside the unnamed namespace because a specialization has to be declared in a namespace
// that encloses the template. It always fails and writes nothing, which gives a formatting error
// with no stream error behind it.
template <>
struct vrel::fmt::Display<FailingDisplay> {
  static vrel::fmt::Result fmt(const FailingDisplay&, vrel::fmt::Formatter&) { return vrel::Err(vrel::fmt::Error{}); }
};

namespace {

TEST(WriteFmt, RendersThroughWriteAll) {
  Vec<u8> v;
  EXPECT_TRUE(io::write<"{}-{:>4}|">(v, 12, "ab").is_ok());
  LimitedWriter w;
  w.per_call = 1;  // every piece still arrives whole
  EXPECT_TRUE(io::write<"x={} y={:?}">(w, 5, Str("q")).is_ok());
  EXPECT_EQ(vrel_test::str(v), "12-  ab|");
  EXPECT_EQ(w.out, "x=5 y=\"q\"");
}

TEST(WriteFmt, ReportsTheWritersErrorNotFormatterError) {
  LimitedWriter w;
  // The first write takes "a", the second, for 'b', fails with EPIPE, and "c" is never sent.
  w.failures = {0, EPIPE};
  io::Result<Unit> r = io::write<"a{}c">(w, U'b');
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.unwrap_err_unchecked().kind(), ErrorKind::BrokenPipe);
  EXPECT_EQ(w.out, "a");

  LimitedWriter full;
  full.capacity = 1;
  EXPECT_EQ(io::write<"{}">(full, 1234).unwrap_err_unchecked().kind(), ErrorKind::WriteZero);
}

TEST(WriteFmt, AFailingFormatterIsOtherFormatterError) {
  LimitedWriter w;
  // The literal "x" is written before the argument fails; with no writer error to report, the
  // result is kind Other.
  io::Result<Unit> r = io::write<"x{}">(w, FailingDisplay{});
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.unwrap_err_unchecked().kind(), ErrorKind::Other);
  EXPECT_EQ(show<"{}">(r.unwrap_err_unchecked()), "formatter error");
  EXPECT_EQ(w.out, "x");
}

// ---- byte buffers, cursors, null streams --------------------------------------------------

TEST(VecWriter, AppendsEverything) {
  Vec<u8> v = Vec<u8>::from_slice(B("<"));
  // w appends to v itself, so v must outlive it, and the result is read from v.
  io::VecWriter w(v);
  EXPECT_EQ(w.write(B("ab")).unwrap(), 2u);
  const std::string x = "cd", y = "", z = "efg";
  io::IoSlice parts[] = {io::IoSlice(B(x)), io::IoSlice(B(y)), io::IoSlice(B(z))};
  EXPECT_EQ(w.write_vectored(Slice<io::IoSlice>(parts, 3)).unwrap(), 5u);
  EXPECT_TRUE(w.write_all(B(">")).is_ok());
  EXPECT_TRUE(w.flush().is_ok());
  EXPECT_TRUE(w.is_write_vectored());
  EXPECT_EQ(vrel_test::str(v), "<abcdefg>");
}

TEST(SliceWriter, FillsWhatFitsThenWriteZero) {
  u8 room[4] = {};
  io::SliceWriter w(SliceMut<u8>(room, 4));
  io::Result<Unit> r = w.write_all(B("0123456789"));
  EXPECT_EQ(r.unwrap_err_unchecked().kind(), ErrorKind::WriteZero);
  EXPECT_EQ(vrel_test::str(Slice<u8>(room, 4)), "0123");
  // A full range makes write return Ok(0); it is write_all that turns this into an error.
  EXPECT_EQ(w.write(B("x")).unwrap(), 0u);
  EXPECT_TRUE(w.remaining().is_empty());

  u8 more[5] = {};
  io::SliceWriter v(SliceMut<u8>(more, 5));
  const std::string a = "abc", b = "defg";
  io::IoSlice parts[] = {io::IoSlice(B(a)), io::IoSlice(B(b))};
  EXPECT_EQ(v.write_vectored(Slice<io::IoSlice>(parts, 2)).unwrap(), 5u);
  EXPECT_EQ(vrel_test::str(Slice<u8>(more, 5)), "abcde");
}

TEST(SliceReader, ReadsAndBuffers) {
  const std::string text = "line one\nline two\n";
  io::SliceReader r(B(text));
  String s;
  EXPECT_EQ(r.read_line(s).unwrap(), 9u);
  u8 four[4];
  EXPECT_TRUE(r.read_exact(SliceMut<u8>(four, 4)).is_ok());
  EXPECT_EQ(vrel_test::str(Slice<u8>(four, 4)), "line");
  Vec<u8> rest;
  EXPECT_EQ(r.read_to_end(rest).unwrap(), 5u);
  EXPECT_EQ(vrel_test::str(rest), " two\n");
  EXPECT_EQ(r.read(SliceMut<u8>(four, 4)).unwrap(), 0u);

  const std::string ab = "ab";
  io::SliceReader shortr(B(ab));
  EXPECT_EQ(shortr.read_exact(SliceMut<u8>(four, 4)).unwrap_err_unchecked().kind(), ErrorKind::UnexpectedEof);
  EXPECT_EQ(vrel_test::str(Slice<u8>(four, 2)), "ab");
}

TEST(Cursor, WritePastTheEndPadsWithZeros) {
  io::Cursor<Vec<u8>> c;
  // Position 10 lies beyond the empty vector; the write fills the gap with ten zeros and then
  // appends 2 bytes, ending at 12.
  c.set_position(10);
  EXPECT_EQ(c.write(B("ab")).unwrap(), 2u);
  EXPECT_EQ(c.position(), 12u);
  EXPECT_EQ(vrel_test::str(c.get_ref()), std::string(10, '\0') + "ab");

  // Overwrite in the middle and append what does not fit.
  c.set_position(11);
  // Index 11 holds 'b', which becomes 'X'; "YZ" extends the vector from 12 to 14 bytes.
  EXPECT_TRUE(c.write_all(B("XYZ")).is_ok());
  EXPECT_EQ(vrel_test::str(c.get_ref()), std::string(10, '\0') + "aXYZ");
  EXPECT_EQ(c.position(), 14u);
}

TEST(Cursor, BorrowedBufferAndVectoredWrites) {
  Vec<u8> v = Vec<u8>::from_slice(B("hello"));
  {
    // The reference type makes the cursor write into v. From position 1, "EL" and "LO" overwrite
    // four bytes and "!" is appended.
    io::Cursor<Vec<u8>&> c(v);
    c.set_position(1);
    const std::string a = "EL", b = "LO!";
    io::IoSlice parts[] = {io::IoSlice(B(a)), io::IoSlice(B(b))};
    EXPECT_EQ(c.write_vectored(Slice<io::IoSlice>(parts, 2)).unwrap(), 5u);
  }
  EXPECT_EQ(vrel_test::str(v), "hELLO!");

  u8 fixed[4] = {'.', '.', '.', '.'};
  io::Cursor<SliceMut<u8>> s(SliceMut<u8>(fixed, 4));
  s.set_position(2);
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
  // Rows run in order, each from the position the last one left, starting at 4 after the read.
  // From 15, current(-20) and end(-11) both come out negative and must leave the position alone;
  // the last row shows this, as 15 - 15 is 0.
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
  // 2^63 plus 2^63 - 1 is 2^64 - 1, the largest u64, so this succeeds and the same step again
  // overflows.
  EXPECT_TRUE(c.seek(io::SeekFrom::current(INT64_MAX)).is_ok());
  EXPECT_TRUE(c.seek(io::SeekFrom::current(INT64_MAX)).is_err());  // past 2^64 - 1
  EXPECT_EQ(c.read(SliceMut<u8>(buf, 4)).unwrap(), 0u);             // far past the end
  c.set_position(8);
  String rest;
  EXPECT_EQ(c.read_to_string(rest).unwrap(), 2u);
  EXPECT_EQ(vrel_test::str(rest), "89");
  EXPECT_EQ(show<"{:?}">(io::SeekFrom::end(-2)), "End(-2)");
  EXPECT_EQ(show<"{:?}">(io::SeekFrom::start(5)), "Start(5)");
  EXPECT_EQ(show<"{:?}">(io::Cursor<Vec<u8>>(Vec<u8>::from_slice(B("a")))), "Cursor { inner: [97], pos: 0 }");
}

TEST(NullStreams, EmptyRepeatSink) {
  io::Empty e = io::empty();
  u8 buf[5] = {};
  EXPECT_EQ(e.read(SliceMut<u8>(buf, 5)).unwrap(), 0u);
  EXPECT_TRUE(e.fill_buf().unwrap().is_empty());
  EXPECT_EQ(e.seek(io::SeekFrom::end(100)).unwrap(), 0u);
  EXPECT_EQ(e.stream_position().unwrap(), 0u);

  io::Repeat r = io::repeat('z');
  EXPECT_EQ(r.read(SliceMut<u8>(buf, 5)).unwrap(), 5u);
  EXPECT_EQ(vrel_test::str(Slice<u8>(buf, 5)), "zzzzz");
  auto first3 = io::take(r, 3);
  Vec<u8> v;
  EXPECT_EQ(first3.read_to_end(v).unwrap(), 3u);
  EXPECT_EQ(vrel_test::str(v), "zzz");

  io::Sink s = io::sink();
  EXPECT_EQ(s.write(B("abc")).unwrap(), 3u);
  const std::string a = "ab", b = "cde";
  io::IoSlice parts[] = {io::IoSlice(B(a)), io::IoSlice(B(b))};
  EXPECT_EQ(s.write_vectored(Slice<io::IoSlice>(parts, 2)).unwrap(), 5u);

  EXPECT_EQ(show<"{:?}">(e), "Empty { .. }");
  EXPECT_EQ(show<"{:?}">(r), "Repeat { .. }");
  EXPECT_EQ(show<"{:?}">(s), "Sink { .. }");
}

// ---- adapters -----------------------------------------------------------------------------

TEST(Adapters, TakeAndChain) {
  const std::string one = "first\n", two = "second line\nend";
  io::SliceReader a(B(one)), b(B(two));
  // The limit of 13 covers the 12 bytes of "second line\n" and one of "end". The adapters draw
  // from b itself, which is why b still holds "nd" afterwards.
  auto both = io::chain(a, io::take(b, 13));
  String s;
  EXPECT_EQ(both.read_line(s).unwrap(), 6u);
  EXPECT_EQ(both.read_line(s).unwrap(), 12u);
  EXPECT_EQ(both.read_line(s).unwrap(), 1u);  // the limit cuts "end" to "e"
  EXPECT_EQ(both.read_line(s).unwrap(), 0u);
  EXPECT_EQ(vrel_test::str(s), "first\nsecond line\ne");
  EXPECT_EQ(vrel_test::str(b.remaining()), "nd");

  // Unbuffered readers chain and take as plain readers.
  ScriptedReader x({Step::data("abc")}), y({Step::data("defg")});
  // Takes all of x, then 2 of y's 4 bytes once x reports its end.
  auto xy = io::take(io::chain(x, y), 5);
  Vec<u8> v;
  EXPECT_EQ(xy.read_to_end(v).unwrap(), 5u);
  EXPECT_EQ(vrel_test::str(v), "abcde");
  EXPECT_EQ(xy.limit(), 0u);
}

TEST(Adapters, BytesLinesSplit) {
  ScriptedReader r({Step::data("ab"), Step::fail(EINTR), Step::data("c"), Step::fail(EIO)});
  auto it = io::bytes(r);
  std::string got;
  // The EINTR between 'b' and 'c' is skipped, while the later EIO is handed out as an item of its
  // own.
  for (int i = 0; i < 3; ++i) got.push_back(static_cast<char>(it.next()->unwrap()));
  EXPECT_EQ(got, "abc");
  Option<io::Result<u8>> failed = it.next();
  ASSERT_TRUE(failed.is_some());
  EXPECT_EQ(*failed->unwrap_err_unchecked().raw_os_error(), EIO);
  EXPECT_TRUE(it.next().is_none());

  const std::string text = "one\r\ntwo\n\nthree";
  std::vector<std::string> lines;
  // Strips "\n" or "\r\n", keeps the empty line and returns the last line although no newline ends
  // it.
  for (const io::Result<String>& l : io::lines(io::SliceReader(B(text)))) lines.push_back(vrel_test::str(l.unwrap()));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three"}));

  const std::string recs = "a:bc::d:";
  std::vector<std::string> parts;
  // Two delimiters in a row give an empty record, but the one at the very end adds none.
  for (const io::Result<Vec<u8>>& p : io::split(io::SliceReader(B(recs)), ':')) parts.push_back(vrel_test::str(p.unwrap()));
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "bc", "", "d"}));

  const std::string bad = "ok\n\xff\n";
  io::SliceReader br(B(bad));
  auto ls = io::lines(br);
  EXPECT_EQ(vrel_test::str(ls.next()->unwrap()), "ok");
  EXPECT_EQ(ls.next()->unwrap_err_unchecked().kind(), ErrorKind::InvalidData);
}

TEST(Adapters, CopyAndReadToString) {
  std::string big(20000, 'q');
  // The odd byte lies in the second step, which starts at 9000, so lost or repeated bytes before
  // it would show in the comparison.
  big[12345] = '!';
  ScriptedReader r({Step::data(big.substr(0, 9000)), Step::fail(EINTR), Step::data(big.substr(9000))});
  Vec<u8> out;
  io::VecWriter w(out);
  EXPECT_EQ(io::copy(r, w).unwrap(), big.size());
  EXPECT_EQ(vrel_test::str(out), big);

  ScriptedReader failing({Step::data("abc"), Step::fail(EIO)});
  LimitedWriter lw;
  EXPECT_EQ(*io::copy(failing, lw).unwrap_err_unchecked().raw_os_error(), EIO);
  EXPECT_EQ(lw.out, "abc");

  LimitedWriter zero;
  zero.capacity = 0;
  const std::string data = "data";
  io::SliceReader src(B(data));
  EXPECT_EQ(io::copy(src, zero).unwrap_err_unchecked().kind(), ErrorKind::WriteZero);

  const std::string utf8 = "h\xc3\xa9";
  io::SliceReader text(B(utf8));
  EXPECT_EQ(vrel_test::str(io::read_to_string(text).unwrap()), "h\xc3\xa9");
}

}  // namespace
