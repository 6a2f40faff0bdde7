// `dumb_print` over a live descriptor 2 (the closed case runs in a child process, with the raw
// stream tests).
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/system/sys_common/util.h"
#include "tests/support/panic.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

using namespace vrel;

namespace {

// Descriptor 2 pointed at a pipe; `finish` restores it and returns what arrived. (The pipe holds
// far more than these tests write.)
class CapturedStderr : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(p_), 0);
    saved_ = dup(2);
    ASSERT_EQ(dup2(p_[1], 2), 2);
    close(p_[1]);
  }
  std::string finish() {
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(p_[0], buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    close(p_[0]);
    return s;
  }
  void TearDown() override {
    if (saved_ >= 0) finish();
  }

 private:
  int p_[2] = {-1, -1};
  int saved_ = -1;
};

void print(const fmt::Arguments& a) { sys_common::util::dumb_print(a); }

TEST_F(CapturedStderr, WritesTheFormattedText) {
  fmt::with_args<"memory allocation of {} bytes failed\n">(&print, usize{4096});
  // Longer than the gathering buffer, in pieces of every size.
  const std::string big(2000, 'x');
  const Str big_s = Str::from_raw_parts(big.data(), big.size());
  fmt::with_args<"[{}|{}|{:>700}]\n">(&print, big_s, 7, "r");
  EXPECT_EQ(finish(), "memory allocation of 4096 bytes failed\n[" + big + "|7|" + std::string(699, ' ') + "r]\n");
}

struct PanicsWhenShown {};

}  // namespace

template <>
struct vrel::fmt::Display<PanicsWhenShown> {
  static fmt::Result fmt(const PanicsWhenShown&, fmt::Formatter&) { vrel_test::raise_panic("while shown"); }
};

namespace {

TEST_F(CapturedStderr, TextBeforeAPanickingArgumentStillArrives) {
  EXPECT_EQ(vrel_test::panics([] { fmt::with_args<"before {} after\n">(&print, PanicsWhenShown{}); }), "while shown");
  EXPECT_EQ(finish(), "before ");
}

}  // namespace
