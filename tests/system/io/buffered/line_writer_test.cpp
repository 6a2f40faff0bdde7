/*
 * Checks the line rules of LineWriter: data up to the last newline goes to the inner writer, and
 * the tail after it waits in the buffer. A table of step sequences compares the inner calls,
 * results and buffered bytes for plain, complete and vectored writes, with short counts and errors
 * mixed in. The remaining tests apply the same rules through a shim over an existing BufWriter,
 * and over a pipe, then take the inner writer back, including after a failed last flush.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/system/io/buffered/streams.h"
#include "vrel/system/io/buffered/line_writer.h"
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
using vrel_test::show;

namespace {

Call w(std::string s) { return {"w", std::move(s)}; }
// One vectored call is logged with its slices joined: "ab|c\nd|ef" sends two slices, logged as
// "abc\nd".
Call v(std::string s) { return {"v", std::move(s)}; }
Call f() { return {"f", ""}; }

struct Sequence {
  const char* name;
  size_t capacity;
  bool vectored;
  // The steps run in order on one writer, so the bytes a step leaves buffered are where the next
  // one starts.
  std::vector<Step> steps;
};

TEST(LineWriter, SendsCompleteLinesAndKeepsTheRest) {
  // A plain write makes at most one attempt at the new lines, and its count covers bytes sent plus
  // bytes buffered. With capacity 4 and one byte taken from "abcdefg\nhi\n", the next four,
  // "bcde", are kept: 1 + 4 = 5. With capacity 8 and one byte taken from "a\nbcdefghij\nk\n", the
  // next eight hold a newline at their start, so only that is kept: 1 + 1 = 2. A buffer that ends
  // in a newline is sent before anything is added, as the later "x" and "z" show. A vectored write
  // cut short keeps nothing and reports just what was taken.
  const Sequence sequences[] = {
      {"a lone newline through write_all goes out with the buffered bytes",
       1024,
       false,
       {
           {'w', "a\nb", {w("a\n")}, "3", "b"},
           {'w', "c", {}, "1", "bc"},
           {'a', "\n", {w("bc\n")}, "ok", ""},
       }},
      {"a lone newline through write goes out after them",
       1024,
       false,
       {
           {'w', "a\nb", {w("a\n")}, "3", "b"},
           {'w', "c", {}, "1", "bc"},
           {'w', "\n", {w("bc"), w("\n")}, "1", ""},
       }},
      {"a short write of the lines keeps their unsent rest; a completed line goes out first",
       1024,
       false,
       {
           {'w', "ab\ncd\n", {w("ab\ncd\n")}, "6", "\ncd\n", {Act::upto(2)}},
           {'w', "x", {w("\ncd\n")}, "1", "x"},
           {'f', "", {w("x"), f()}, "ok", ""},
       }},
      {"the unsent rest of the lines, when it does not fit: a capacity's worth",
       4,
       false,
       {
           {'w', "abcdefg\nhi\n", {w("abcdefg\nhi\n")}, "5", "bcde", {Act::upto(1)}},
       }},
      {"the unsent rest of the lines, when it does not fit: its whole lines that do",
       8,
       false,
       {
           {'w', "a\nbcdefghij\nk\n", {w("a\nbcdefghij\nk\n")}, "2", "\n", {Act::upto(1)}},
           {'w', "z", {w("\n")}, "1", "z"},
       }},
      {"the rest of the lines, when it fits",
       8,
       false,
       {
           {'w', "abc\nde\n", {w("abc\nde\n")}, "7", "c\nde\n", {Act::upto(2)}},
       }},
      {"after the lines, as much of the tail as fits",
       4,
       false,
       {
           {'w', "ab\ncdefgh", {w("ab\n")}, "7", "cdef"},
       }},
      {"write_all: old and new bytes in one write where they fit",
       8,
       false,
       {
           {'w', "abc", {}, "3", "abc"},
           {'a', "de\nfg", {w("abcde\n")}, "ok", "fg"},
       }},
      {"write_all: lines that do not fit go straight after the old bytes",
       4,
       false,
       {
           {'w', "ab", {}, "2", "ab"},
           {'a', "cdefg\nh", {w("ab"), w("cdefg\n")}, "ok", "h"},
           {'a', "x\ny\nz", {w("h"), w("x\ny\n")}, "ok", "z"},
       }},
      {"write_all with nothing buffered: the lines in one call, the tail buffered",
       1024,
       false,
       {
           {'a', "x\ny\nz", {w("x\ny\n")}, "ok", "z"},
           {'a', "more", {}, "ok", "zmore"},
       }},
      {"capacity 0: everything goes straight through",
       0,
       false,
       {
           {'w', "ab\ncd", {w("ab\n")}, "3", ""},
           {'w', "cd", {w("cd")}, "2", ""},
           {'a', "x\ny", {w("x\n"), w("y")}, "ok", ""},
       }},
      {"vectored: lines in one call up to the last slice with a newline, the tail buffered",
       1024,
       true,
       {
           {'v', "ab|c\nd|ef", {v("abc\nd")}, "7", "ef"},
           {'v', "gh|", {}, "2", "efgh"},
           {'v', "i\n|", {w("efgh"), v("i\n")}, "2", ""},
           {'v', "a\n|b\n|cd", {v("a\nb\n")}, "3", "", {Act::upto(3)}},  // lines cut short: nothing kept
           {'v', "a\n|cd", {v("a\n")}, "0", "", {Act::upto(0)}},
       }},
      {"vectored over a writer without a vectored form: the first slice with bytes",
       1024,
       false,
       {
           {'v', "|ab\ncd|ef", {w("ab\n")}, "5", "cd"},
           {'v', "||", {}, "0", "cd"},
       }},
      {"failures: nothing of the data is kept",
       1024,
       false,
       {
           {'w', "a\nb", {w("a\n")}, "E:BrokenPipe", "", {Act::fail(EPIPE)}},
           {'w', "a\nb", {w("a\n")}, "0", "", {Act::upto(0)}},
           {'w', "q", {}, "1", "q"},
           {'w', "a\nb", {w("q")}, "E:BrokenPipe", "q", {Act::fail(EPIPE)}},
           // Buffered with the old byte, then sent together: Interrupted retried, EIO kept.
           {'a', "a\nb", {w("qa\n"), w("qa\n")}, "E:Other", "qa\n", {Act::fail(EINTR), Act::fail(EIO)}},
       }},
  };
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    RecordingWriter inner;
    // With the flag set, the slices holding lines go out in one vectored call; without it, only
    // the first slice with bytes is handled, as a plain write would be.
    inner.vectored = s.vectored;
    // Declared after inner, so it is destroyed first: bytes still buffered at the end of a
    // sequence go to a writer that still exists.
    io::LineWriter lw(s.capacity, inner);
    buffered_test::run_steps(lw, inner, s.steps);
  }
}

TEST(LineWriterShim, AppliesTheLineRulesToAnyBufWriter) {
  RecordingWriter inner;
  io::BufWriter bw(16, inner);
  ASSERT_TRUE(bw.write(B("head")).is_ok());
  io::LineWriterShim shim(bw);
  // "head" went in through bw itself, yet it leaves together with the new line, since 4 + 6 bytes
  // fit in 16. The shim works on bw's own buffer, which is why the tail is found there afterwards.
  ASSERT_TRUE(shim.write_all(B(" line\ntail")).is_ok());
  EXPECT_EQ(inner.calls, std::vector<Call>{w("head line\n")});
  EXPECT_EQ(vrel_test::str(bw.buffer()), "tail");
}

TEST(LineWriter, DefaultsAccessorsAndIntoInner) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  sys::unix::FileDesc rd = sys::unix::FileDesc::new_(p[0]);
  io::LineWriter lw(sys::unix::FileDesc::new_(p[1]));
  EXPECT_EQ(lw.capacity(), 1024u);
  // The newline sends "one\n" to the pipe at once; the three bytes after it are the 3/1024 in the
  // debug form.
  ASSERT_TRUE(lw.write_all(B("one\ntwo")).is_ok());
  EXPECT_EQ(show<"{:?}">(lw), "LineWriter { writer: FileDesc { fd: " + std::to_string(p[1]) + " }, buffer: 3/1024 }");
  EXPECT_EQ(lw.get_ref().raw(), p[1]);
  sys::unix::FileDesc wr = std::move(lw).into_inner().unwrap();  // sends "two"
  u8 buf[16];
  // Both parts, 4 + 3 bytes, are in the pipe by now, so one read returns them together.
  EXPECT_EQ(rd.read(SliceMut<u8>(buf, 16)).unwrap(), 7u);
  EXPECT_EQ(vrel_test::str(Slice<u8>(buf, 7)), "one\ntwo");

  // A failing last flush gives the line writer back, its bytes intact.
  RecordingWriter failing;
  failing.rest = Act::fail(EPIPE);
  io::LineWriter<RecordingWriter> owned(std::move(failing));
  // Without a newline this stays in the buffer, so the write succeeds and the EPIPE first shows in
  // into_inner.
  ASSERT_TRUE(owned.write(B("partial")).is_ok());
  auto r = std::move(owned).into_inner();
  ASSERT_TRUE(r.is_err());
  io::IntoInnerError<io::LineWriter<RecordingWriter>> e = std::move(r).unwrap_err_unchecked();
  EXPECT_EQ(e.error().kind(), io::ErrorKind::BrokenPipe);
  EXPECT_EQ(vrel_test::str(e.writer().buffer()), "partial");
  io::LineWriter<RecordingWriter> back = std::move(e).into_inner();
  // The writer now lives inside back, so its behaviour has to be changed there and not through
  // failing. Left as it was, the next into_inner would fail again.
  back.get_mut().rest = Act::all();
  RecordingWriter out = std::move(back).into_inner().unwrap();
  EXPECT_EQ(out.out, "partial");
}

}  // namespace
