// Weak platform symbols: found when the system has them, absent otherwise, looked up once.
#include "vrel/system/sys/unix/weak.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace vrel;
using sys::unix::weak::Weak;

int stand_in(void*, usize) { return 7; }

TEST(Weak, FindsWhatTheSystemHasAndNothingElse) {
  static Weak<int(void*, usize)> present("getentropy");
  auto f = present.get();
  ASSERT_NE(f, nullptr);
  unsigned char buf[8];
  EXPECT_EQ(f(buf, sizeof buf), 0);
  static Weak<pid_t()> getpid_sym("getpid");
  EXPECT_EQ(getpid_sym.get(), &::getpid);

  static Weak<void()> missing("vrel_no_such_symbol_anywhere");
  EXPECT_EQ(missing.get(), nullptr);
  EXPECT_EQ(missing.get(), nullptr);  // from the cache

  // A name whose only NUL is not its last byte names nothing.
  static Weak<pid_t()> interior("get\0pid");
  EXPECT_EQ(interior.get(), nullptr);
  static Weak<pid_t()> unterminated("getpid", 6);
  EXPECT_EQ(unterminated.get(), nullptr);
  static Weak<pid_t()> exact("getpid", 7);
  EXPECT_EQ(exact.get(), &::getpid);
}

TEST(Weak, PresetReplacesTheLookup) {
  static Weak<int(void*, usize)> w("getentropy");
  w.preset(&stand_in);
  EXPECT_EQ(w.get(), &stand_in);
  w.preset(nullptr);
  EXPECT_EQ(w.get(), nullptr);
}

}  // namespace
