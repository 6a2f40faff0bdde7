/*
 * Checks how platform return values and error numbers become library results and texts. `cvt`
 * turns -1 into the error held in `errno`, so each case sets `errno` first where the number
 * matters; `cvt_r` calls again while that error is EINTR.
 */
#include "tests/support/sink.h"
#include "vrel/system/sys/unix/cvt.h"
#include "vrel/system/sys/unix/os.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

using namespace vrel;
using io::ErrorKind;


namespace {


std::string os_message(int code) {
  // (The host's C++ headers give the variant that returns the message.)
  char buf[256];
  return std::string(strerror_r(code, buf, sizeof buf));
}

TEST(Cvt, OnlyMinusOneFails) {
  sys::unix::os::set_errno(EINTR);
  io::Result<int> r = sys::unix::cvt(-1);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.unwrap_err_unchecked().kind(), ErrorKind::Interrupted);
  EXPECT_EQ(*r.unwrap_err_unchecked().raw_os_error(), EINTR);
  EXPECT_EQ(sys::unix::cvt(-2).unwrap(), -2);
  EXPECT_EQ(sys::unix::cvt(isize{7}).unwrap(), 7);
  EXPECT_TRUE(sys::unix::cvt(isize{-1}).is_err());
}

TEST(Cvt, RetriesInterruptedOnly) {
  int calls = 0;
  // Two interrupted calls and then a success make three.
  io::Result<int> r = sys::unix::cvt_r([&] {
    if (++calls <= 2) {
      errno = EINTR;
      return -1;
    }
    return 42;
  });
  EXPECT_EQ(r.unwrap(), 42);
  EXPECT_EQ(calls, 3);

  calls = 0;
  // EINTR leads to a second call, whose EBADF is returned at once, hence two calls.
  io::Result<int> e = sys::unix::cvt_r([&] {
    ++calls;
    errno = calls == 1 ? EINTR : EBADF;
    return -1;
  });
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(*e.unwrap_err_unchecked().raw_os_error(), EBADF);
  EXPECT_EQ(calls, 2);
}

TEST(ErrorString, PlatformMessages) {
  EXPECT_EQ(vrel_test::str(sys::unix::os::error_string(ENOENT)), os_message(ENOENT));
  EXPECT_EQ(vrel_test::str(sys::unix::os::error_string(1000)), os_message(1000));
  // A message in another character set is shown with replacement characters, not a panic.
  const u8 latin1[] = {'F', 'e', 'h', 'l', 0xe9, 'r', 0, 'x'};
  // The text stops at the NUL, so `x` is dropped; 0xe9 followed by `r` is not valid UTF-8 and
  // becomes U+FFFD.
  EXPECT_EQ(vrel_test::str(sys::unix::os::message_from_buffer(latin1, sizeof latin1)), "Fehl\uFFFDr");
  const u8 unterminated[] = {'a', 'b'};
  EXPECT_EQ(vrel_test::str(sys::unix::os::message_from_buffer(unterminated, 2)), "ab");
}

}  // namespace
