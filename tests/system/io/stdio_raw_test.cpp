// The raw standard streams in child processes whose standard descriptors are really closed,
// and over live descriptors.
#include "vrel/core/fmt/num.h"
#include "vrel/system/io/stdio_raw.h"

#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

using vrel_test::Outcome;

// Runs the stdio_closed program in `mode`; its standard input is /dev/null, its output and
// error pipes (or, with `dead_stdout`, a pipe whose reading end is already closed).
Outcome run(const char* mode, bool dead_stdout = false) {
  vrel_test::Spawn how;
  how.stdin_null = true;
  how.dead_stdout = dead_stdout;
  return vrel_test::run_program("stdio_closed", mode, how);
}

bool exited_ok(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

TEST(StdioRaw, ClosedDescriptorsAcceptEverythingAndYieldNothing) {
  for (const char* mode : {"out", "err", "in"}) {
    Outcome o = run(mode);
    EXPECT_TRUE(exited_ok(o.status)) << mode << ": " << o.out << o.err;
    EXPECT_EQ(o.out + o.err, "") << mode;  // nothing failed, and nothing leaked onto the other stream
  }
}

TEST(StdioRaw, OtherFailuresAreReported) {
  Outcome o = run("pipe", /*dead_stdout=*/true);
  EXPECT_TRUE(exited_ok(o.status)) << o.err;
  EXPECT_EQ(o.err, "");
}

// Standard output pointed at a pipe for the length of one test.
class RedirectedStdout : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(p_), 0);
    saved_ = dup(1);
    ASSERT_GE(saved_, 0);
    ASSERT_EQ(dup2(p_[1], 1), 1);
    close(p_[1]);
  }
  std::string finish() {
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
    return vrel_test::read_all(p_[0]);
  }
  void TearDown() override {
    if (saved_ >= 0) finish();
  }

 private:
  int p_[2] = {-1, -1};
  int saved_ = -1;
};

TEST_F(RedirectedStdout, OpenDescriptorGetsTheBytes) {
  vrel::io::StdoutRaw out = vrel::io::stdout_raw();
  const vrel::u8 text[] = {'a', 'b', 'c'};
  EXPECT_EQ(out.write(vrel::Slice<vrel::u8>(text, 3)).unwrap(), 3u);
  vrel::io::IoSlice parts[] = {vrel::io::IoSlice(vrel::Slice<vrel::u8>(text, 1)),
                               vrel::io::IoSlice(vrel::Slice<vrel::u8>(text + 1, 2))};
  EXPECT_EQ(out.write_vectored(vrel::Slice<vrel::io::IoSlice>(parts, 2)).unwrap(), 3u);
  EXPECT_TRUE(vrel::io::write<"-{}-">(out, 9).is_ok());
  EXPECT_EQ(finish(), "abcabc-9-");
}

}  // namespace
