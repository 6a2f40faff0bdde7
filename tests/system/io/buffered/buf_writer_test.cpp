/*
 * Drives BufWriter over inner writers that log each call and follow a script of short counts,
 * errors and panics. Data moves from the caller into a fixed buffer and from there, or directly
 * when it is long, to the inner writer; the tests compare the call log, the reported result and
 * the bytes still buffered. Later tests cover the ways out: destruction, into_parts and
 * into_inner, after success, failure and panic. Most inner writers are borrowed, so a test can
 * read their log while the BufWriter exists or after it is gone.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/system/io/buffered/streams.h"
#include "vrel/system/error/boxed.h"
#include "vrel/system/io/buffered/buf_writer.h"
#include "vrel/system/sys/unix/fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vrel;
using buffered_test::Act;
using buffered_test::B;
using buffered_test::Call;
using buffered_test::RecordingWriter;
using buffered_test::Step;
using io::ErrorKind;
using vrel_test::show;

namespace {

// The log records what a write was offered, not what was taken: under Act::upto(3) the entry is
// still the whole "12345678".
Call w(std::string s) { return {"w", std::move(s)}; }
Call f() { return {"f", ""}; }

TEST(BufWriter, BuffersWhatFitsAndSendsLongWritesWhole) {
  RecordingWriter inner;
  io::BufWriter bw(8, inner);
  // Each row gives the operation, its data, the inner calls expected, the result, the bytes then
  // buffered and, if needed, a script for the inner writer. Rows share one writer, so each starts
  // from the buffer the row before left. A full buffer is not sent until more room is needed:
  // "12345678" stays until "ab|cd" arrives, as 8 + 4 > 8. Vectored writes are judged by their
  // total: 4 + 4 just fits, while 8 + 1 goes direct and reports only the 8 bytes of the first
  // slice.
  buffered_test::run_steps(bw, inner,
                           {
                               {'w', "abc", {}, "3", "abc"},
                               {'w', "defghi", {w("abc")}, "6", "defghi"},  // 3 + 6 > 8: the 3 go first
                               {'w', "jklmnopq", {w("defghi"), w("jklmnopq")}, "8", ""},  // 8 >= 8: direct
                               {'w', "rstuvwxy", {w("rstuvwxy")}, "8", ""},  // nothing to send first
                               {'w', "12345678", {w("12345678")}, "3", "", {Act::upto(3)}},  // one call: its count
                               {'a', "xy", {}, "ok", "xy"},
                               {'a', "0123456789", {w("xy"), w("0123456789"), w("456789")}, "ok", "", {Act::all(), Act::upto(4)}},
                               {'a', "1234567", {}, "ok", "1234567"},
                               {'w', "8", {}, "1", "12345678"},  // exactly full
                               {'v', "ab|cd", {w("12345678")}, "4", "abcd"},
                               {'v', "efg|h", {}, "4", "abcdefgh"},
                               {'v', "12345678|9", {w("abcdefgh"), w("12345678")}, "8", ""},  // default vectored: one slice
                               {'w', "", {}, "0", ""},
                               {'f', "", {f()}, "ok", ""},
                           });
}

TEST(BufWriter, FlushBufKeepsTheUnsentBytesInOrder) {
  RecordingWriter inner;
  io::BufWriter bw(8, inner);
  // Bytes leave the buffer only once the inner writer has reported them taken, so one byte
  // accepted before EPIPE turns "vwxyz" into "wxyz". In the last row the flush succeeds and the
  // direct write fails: the buffer ends empty and none of the ten new bytes is kept.
  buffered_test::run_steps(
      bw, inner,
      {
          {'w', "abcde", {}, "5", "abcde"},
          // Two bytes, then nothing taken: WriteZero, the last three stay.
          {'f', "", {w("abcde"), w("cde")}, "E:WriteZero", "cde", {Act::upto(2), Act::upto(0)}},
          // Interrupted is tried again; other errors come back.
          {'f', "", {w("cde"), w("cde"), f()}, "ok", "", {Act::fail(EINTR), Act::all()}},
          {'w', "vwxyz", {}, "5", "vwxyz"},
          // A write that needs room first fails with the flush, taking none of its bytes.
          {'w', "1234", {w("vwxyz"), w("wxyz")}, "E:BrokenPipe", "wxyz", {Act::upto(1), Act::fail(EPIPE)}},
          {'a', "1234", {}, "ok", "wxyz1234"},
          {'w', "0123456789", {w("wxyz1234"), w("0123456789")}, "E:BrokenPipe", "", {Act::all(), Act::fail(EPIPE)}},
      });
  RecordingWriter zero;
  zero.rest = Act::upto(0);
  io::BufWriter z(8, zero);
  // Two bytes fit, so this write succeeds without a call; the inner writer's zero count comes to
  // light in flush_buf.
  ASSERT_TRUE(z.write(B("ab")).is_ok());
  io::Error e = z.flush_buf().unwrap_err();
  EXPECT_EQ(show<"{}">(e), "failed to write the buffered data");
  EXPECT_EQ(show<"{:?}">(e), "Custom { kind: WriteZero, error: \"failed to write the buffered data\" }");
}

TEST(BufWriter, ReleaseSendsWhatIsBufferedAndIgnoresFailure) {
  // Declared outside the block so that the log can still be read once bw has been destroyed.
  RecordingWriter inner;
  {
    io::BufWriter bw(8, inner);
    ASSERT_TRUE(bw.write(B("tail")).is_ok());
  }
  EXPECT_EQ(inner.calls, std::vector<Call>{w("tail")});
  RecordingWriter broken;
  broken.rest = Act::fail(EPIPE);
  {
    io::BufWriter bw(8, broken);
    ASSERT_TRUE(bw.write(B("lost")).is_ok());
  }
  EXPECT_EQ(broken.calls, std::vector<Call>{w("lost")});
}

TEST(BufWriter, AfterAPanicInsideAWriteTheReleaseSendsNothing) {
  RecordingWriter inner;
  inner.script = {Act::panic()};
  {
    io::BufWriter bw(4, inner);
    ASSERT_TRUE(bw.write(B("abc")).is_ok());
    // 3 + 2 > 4, so the old bytes are sent first and the panic comes from that flush. "de" is not
    // yet in the buffer, and "abc" stays because no count came back for it.
    VREL_EXPECT_PANIC_CAUGHT((void)bw.write(B("de")), "inner writer panicked");
    EXPECT_EQ(vrel_test::str(bw.buffer()), "abc");
  }
  EXPECT_EQ(inner.calls.size(), 1u);  // the panicking one only

  // Taken apart instead: the inner writer, and the bytes marked as of unknown fate.
  RecordingWriter again;
  again.script = {Act::panic()};
  io::BufWriter bw(4, again);
  ASSERT_TRUE(bw.write(B("xyz")).is_ok());
  VREL_EXPECT_PANIC_CAUGHT((void)bw.flush(), "inner writer panicked");
  io::BufWriterParts<RecordingWriter&> parts = std::move(bw).into_parts();
  EXPECT_EQ(&parts.inner, &again);
  ASSERT_TRUE(parts.buffer.is_err());
  // A reference into parts.buffer, so the checks through it have to come before the move below
  // that takes the bytes out.
  const io::WriterPanicked& p = parts.buffer.unwrap_err_unchecked();
  EXPECT_EQ(show<"{}">(p), "BufWriter inner writer panicked, what data remains unwritten is not known");
  EXPECT_EQ(vrel_test::str(p.description()), show<"{}">(p));
  EXPECT_EQ(show<"{:?}">(p), "WriterPanicked { buffer: 3/4 }");
  EXPECT_EQ(vrel_test::str(std::move(parts.buffer).unwrap_err_unchecked().into_inner().as_slice()), "xyz");
  // As an error object.
  error::BoxError boxed = error::BoxError::from(io::WriterPanicked(Vec<u8>()));
  EXPECT_EQ(show<"{}">(*boxed), "BufWriter inner writer panicked, what data remains unwritten is not known");
}

TEST(BufWriter, APanicInTheReleaseFlushUnwinds) {
  RecordingWriter inner;
  inner.script = {Act::panic()};
  // The write only fills the buffer, so the panic starts in the destructor, at the end of the
  // inner block. A noexcept destructor would call std::terminate for an exception leaving it, so
  // this one has to let the panic pass.
  VREL_EXPECT_PANIC_CAUGHT(
      {
        io::BufWriter bw(8, inner);
        (void)bw.write(B("abc"));
      },
      "inner writer panicked");
}

TEST(BufWriter, IntoPartsWithoutAPanicGivesTheBytesUnsent) {
  RecordingWriter inner;
  io::BufWriter bw(8, inner);
  ASSERT_TRUE(bw.write(B("abc")).is_ok());
  // Taking the writer apart sends nothing, unlike into_inner: from here on the three bytes are the
  // caller's to deal with.
  io::BufWriterParts<RecordingWriter&> parts = std::move(bw).into_parts();
  EXPECT_EQ(vrel_test::str(parts.buffer.unwrap().as_slice()), "abc");
  EXPECT_TRUE(inner.calls.empty());
}

// An owned inner writer, to be taken out.
struct Owned final : io::Write {
  std::string out;
  int fail_next = 0;
  io::Result<usize> write(Slice<u8> buf) override {
    // The exchange clears fail_next as it is read, so one write fails and a retry succeeds.
    if (fail_next != 0) return Err(io::Error::from_raw_os_error(std::exchange(fail_next, 0)));
    out += vrel_test::str(buf);
    return Ok(buf.len());
  }
  io::Result<Unit> flush() override { return Ok(); }
};

TEST(BufWriter, IntoInnerHandsBackTheWriterWhenTheLastFlushFails) {
  Owned o;
  o.fail_next = EPIPE;
  io::BufWriter bw(8, std::move(o));
  ASSERT_TRUE(bw.write(B("data")).is_ok());
  auto r = std::move(bw).into_inner();
  ASSERT_TRUE(r.is_err());
  io::IntoInnerError<io::BufWriter<Owned>> err = std::move(r).unwrap_err_unchecked();
  EXPECT_EQ(err.error().kind(), ErrorKind::BrokenPipe);
  EXPECT_EQ(show<"{}">(err), show<"{}">(err.error()));
  EXPECT_EQ(vrel_test::str(err.description()), vrel_test::str(err.error().description()));
  io::BufWriter<Owned> back = std::move(err).into_inner();
  EXPECT_EQ(vrel_test::str(back.buffer()), "data");  // nothing lost
  // The failure was used up by the first attempt, so this one sends the same four bytes and gives
  // the writer back.
  Owned out = std::move(back).into_inner().unwrap();
  EXPECT_EQ(out.out, "data");

  // Used once its inner writer is gone.
  VREL_EXPECT_PANIC_CAUGHT((void)back.write(B("0123456789")), "called `Option::unwrap()` on a `None` value");
  // Even an accessor that sends nothing needs the inner writer, so it panics too.
  VREL_EXPECT_PANIC_CAUGHT((void)back.get_ref(), "called `Option::unwrap()` on a `None` value");
}

TEST(BufWriter, OverADescriptorWithItsDebugForm) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  sys::unix::FileDesc rd = sys::unix::FileDesc::new_(p[0]);
  io::BufWriter bw(16, sys::unix::FileDesc::new_(p[1]));
  EXPECT_TRUE(bw.is_write_vectored());
  ASSERT_TRUE(bw.write_all(B("hello ")).is_ok());
  EXPECT_EQ(show<"{:?}">(bw), "BufWriter { writer: FileDesc { fd: " + std::to_string(p[1]) + " }, buffer: 6/16 }");
  ASSERT_TRUE(bw.write_all(B("world\n")).is_ok());
  ASSERT_TRUE(bw.flush().is_ok());
  u8 buf[32];
  // 6 + 6 bytes fit in 16, so nothing is sent before the flush, and a single read finds all
  // twelve.
  EXPECT_EQ(rd.read(SliceMut<u8>(buf, 32)).unwrap(), 12u);
  EXPECT_EQ(vrel_test::str(Slice<u8>(buf, 12)), "hello world\n");
  sys::unix::FileDesc wr = std::move(bw).into_inner().unwrap();
  EXPECT_EQ(wr.raw(), p[1]);

  RecordingWriter rec;
  EXPECT_FALSE(io::BufWriter(4, rec).is_write_vectored());
  // The answer comes from the inner writer: changing its flag changes what the next BufWriter
  // reports.
  rec.vectored = true;
  EXPECT_TRUE(io::BufWriter(4, rec).is_write_vectored());
}

}  // namespace
