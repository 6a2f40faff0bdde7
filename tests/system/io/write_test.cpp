/*
 * Checks what the writing layer builds on top of a writer's basic calls: writing a whole buffer,
 * writing a list of slices, and formatted output. LimitedWriter plays the difficult stream: a test
 * sets how much it accepts in total or per call and which calls fail, then compares the returned
 * error with the bytes that got through. In its failure list an entry of 0 lets that call succeed
 * and an errno makes it fail. FailingDisplay supplies the opposite case, where the value being
 * formatted fails and the writer doesn't.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/system/io/scripted_streams.h"
#include "vrel/system/io/byte_buffers.h"
#include "vrel/system/io/write.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace vrel;
using namespace io_test;
using io::ErrorKind;
using vrel_test::show;

namespace {

// ---- write_all, write_all_vectored --------------------------------------------------

TEST(WriteAll, WriteZeroAfterPartialProgress) {
  LimitedWriter w;
  // The first call takes "he" and the next takes nothing. Zero progress with bytes left must end
  // in an error, or the loop would never finish; the two bytes already accepted stay written.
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
  // Call one takes "abc", call two is interrupted and repeated, call three takes "def", and "gh"
  // follows once the list is used up.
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
  // Empty slices must be dropped before the first call. Writing them would report zero bytes,
  // which looks the same as a writer that is full.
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
    // In the vectored run "abcde" goes first, so the next call has to start at "fgh", two bytes
    // into the second slice, and pass over the empty one to reach "ij".
    w.per_call = 5;  // the first call takes "abc" and part of the second slice
    const std::string a = "abc", b = "defgh", c = "", d = "ij";
    io::IoSlice parts[] = {io::IoSlice(B(a)), io::IoSlice(B(b)), io::IoSlice(B(c)), io::IoSlice(B(d))};
    EXPECT_TRUE(w.write_all_vectored(SliceMut<io::IoSlice>(parts, 4)).is_ok());
    EXPECT_EQ(w.out, "abcdefghij");
  }
  LimitedWriter full;
  full.vectored = true;
  // Takes "abc" and the "d" of the second slice, then nothing more.
  full.capacity = 4;
  const std::string a = "abc", b = "def";
  io::IoSlice parts[] = {io::IoSlice(B(a)), io::IoSlice(B(b))};
  EXPECT_EQ(full.write_all_vectored(SliceMut<io::IoSlice>(parts, 2)).unwrap_err_unchecked().kind(),
            ErrorKind::WriteZero);
  EXPECT_EQ(full.out, "abcd");
}

// ---- formatted writing --------------------------------------------------------------------

struct FailingDisplay {};

}  // namespace

// A template can be specialized only from a namespace that encloses it, so the unnamed namespace
// is closed above and opened again below.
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
  // The literal "a" is the first call and 'b' the second, which fails. Formatting itself knows
  // just a plain failure, so the writer's error has to be kept aside and returned in its place;
  // "c" is not written.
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
  // The "x" has gone out before the value fails. The writer has no error to report here, so the
  // result takes the general kind.
  io::Result<Unit> r = io::write<"x{}">(w, FailingDisplay{});
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.unwrap_err_unchecked().kind(), ErrorKind::Other);
  EXPECT_EQ(show<"{}">(r.unwrap_err_unchecked()), "formatter error");
  EXPECT_EQ(w.out, "x");
}

}  // namespace
