// The standard-stream handles in this process: their fixed Debug texts and descriptors, and the
// print front's texts as a capture on this thread receives them.
#include "vrel/alloc/sync/arc.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/io/capture.h"
#include "vrel/system/io/print.h"
#include "vrel/system/io/stdio.h"

#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;
using vrel_test::show;

namespace {

TEST(Stdio, DebugTextsAndDescriptors) {
  io::Stdin in = io::stdin();
  io::Stdout out = io::stdout();
  io::Stderr err = io::stderr();
  EXPECT_EQ(show<"{:?} {:?} {:?}">(in, out, err), "Stdin { .. } Stdout { .. } Stderr { .. }");
  EXPECT_EQ(show<"{:#?}">(out), "Stdout {\n    ..\n}");
  {
    io::StdoutLock o = out.lock();
    // Both locks are held together while show renders them, which works because show builds a
    // string and doesn't print. They are released at the end of this block.
    io::StderrLock e = err.lock();
    EXPECT_EQ(show<"{:?} {:?}">(o, e), "StdoutLock { .. } StderrLock { .. }");
    EXPECT_EQ(o.as_raw_fd(), 1);
    EXPECT_EQ(e.as_raw_fd(), 2);
  }
  io::StdinLock l = in.lock();
  EXPECT_EQ(show<"{:?}">(l), "StdinLock { .. }");
  EXPECT_EQ(in.as_raw_fd(), 0);
  EXPECT_EQ(l.as_raw_fd(), 0);
  EXPECT_EQ(out.as_raw_fd(), 1);
  EXPECT_EQ(err.as_raw_fd(), 2);
}

// Runs `body` with this thread's prints going to a buffer and returns the text. The clone handed
// to the capture shares its buffer with `buf`, which is how the text can be read here afterwards.
// The earlier capture is put back before the buffer is locked.
std::string captured(void (*body)()) {
  io::LocalStream buf = io::LocalStream::make();
  Option<io::LocalStream> prev = io::set_output_capture(Some(buf.clone()));
  body();
  (void)io::set_output_capture(std::move(prev));
  auto g = sync::ignore_poison((*buf).lock());
  return std::string(reinterpret_cast<const char*>(g->as_ptr()), g->len());
}

TEST(Stdio, PrintFrontTexts) {
  // Output and error prints land in the one buffer in call order, so "e{}" is followed directly by
  // "0xff". In the first call width 3 pads "ab" to " ab"; doubled braces come out single, so
  // "{{{}}}" with 7 gives "{7}".
  EXPECT_EQ(captured([] {
              print<"{}-{:>3}|">(1, "ab");
              println<"{:?}">(Str("q"));
              println();
              eprint<"e{{}}">();
              eprintln<"{:#x}">(255);
              println<"{{{}}}">(7);
            }),
            "1- ab|\"q\"\n\ne{}0xff\n{7}\n");
}

}  // namespace
