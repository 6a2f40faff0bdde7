/*
 * Checks the I/O error type in its forms: an operating system number, a bare kind, and a kind with
 * a boxed inner error. Errors are built through each constructor, then their kind, display and
 * debug text, description and inner error are compared with what that form should give. The last
 * test follows ownership through moves. Expected system messages come from the platform at run
 * time, so the tests don't depend on its wording.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/alloc/borrow/cow.h"
#include "vrel/core/str/validations.h"
#include "vrel/system/error/boxed.h"
#include "vrel/system/io/error.h"
#include "vrel/system/sys/unix/os.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

using namespace vrel;
using io::ErrorKind;
using vrel_test::show;

namespace {

std::string os_message(int code) {
  // (The host's C++ headers give the variant that returns the message.)
  char buf[256];
  // This variant may return a pointer to its own static text and leave the buffer unused, so the
  // returned pointer is what gets copied.
  return std::string(strerror_r(code, buf, sizeof buf));
}

TEST(IoErrorKind, DecodesEveryListedNumberByName) {
  struct Case {
    int code;
    ErrorKind kind;
  };
  const Case cases[] = {
      {EPERM, ErrorKind::PermissionDenied},    {ENOENT, ErrorKind::NotFound},
      {EINTR, ErrorKind::Interrupted},         {EACCES, ErrorKind::PermissionDenied},
      {EEXIST, ErrorKind::AlreadyExists},      {EINVAL, ErrorKind::InvalidInput},
      {EPIPE, ErrorKind::BrokenPipe},          {EAGAIN, ErrorKind::WouldBlock},
      {EWOULDBLOCK, ErrorKind::WouldBlock},    {EADDRINUSE, ErrorKind::AddrInUse},
      {EADDRNOTAVAIL, ErrorKind::AddrNotAvailable}, {ECONNABORTED, ErrorKind::ConnectionAborted},
      {ECONNRESET, ErrorKind::ConnectionReset}, {ENOTCONN, ErrorKind::NotConnected},
      {ETIMEDOUT, ErrorKind::TimedOut},        {ECONNREFUSED, ErrorKind::ConnectionRefused},
      // Unlisted numbers, 0 included, fall back to Other.
      {0, ErrorKind::Other},                   {1000, ErrorKind::Other},
      {ENOSPC, ErrorKind::Other},              {-1, ErrorKind::Other},
  };
  for (const Case& c : cases) {
    // Adds the number to any failure message, since the table's rows share the same checks.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(sys::unix::decode_error_kind(c.code), c.kind);
    io::Error e = io::Error::from_raw_os_error(c.code);
    EXPECT_EQ(e.kind(), c.kind);
    // The number is kept as given even when its kind is only Other, as for 0 and -1.
    EXPECT_EQ(*e.raw_os_error(), c.code);
  }
}

TEST(IoErrorKind, NamesAndDescriptionsInOrder) {
  // Both tables are indexed by the numeric value of the kind. A kind that is added or moved needs
  // the same change in both, and each must have ERROR_KIND_COUNT entries.
  const char* names[] = {"NotFound",     "PermissionDenied", "ConnectionRefused", "ConnectionReset",
                         "ConnectionAborted", "NotConnected", "AddrInUse",        "AddrNotAvailable",
                         "BrokenPipe",   "AlreadyExists",    "WouldBlock",        "InvalidInput",
                         "InvalidData",  "TimedOut",         "WriteZero",         "Interrupted",
                         "Other",        "UnexpectedEof"};
  const char* texts[] = {"entity not found",       "permission denied",     "connection refused",
                         "connection reset",       "connection aborted",    "not connected",
                         "address in use",         "address not available", "broken pipe",
                         "entity already exists",  "operation would block", "invalid input parameter",
                         "invalid data",           "timed out",             "write zero",
                         "operation interrupted",  "other os error",        "unexpected end of file"};
  for (u8 i = 0; i < io::ERROR_KIND_COUNT; ++i) {
    ErrorKind k = static_cast<ErrorKind>(i);
    EXPECT_EQ(show<"{:?}">(k), names[i]);
    io::Error simple(k);
    EXPECT_EQ(show<"{}">(simple), texts[i]);
    // For a bare kind, the description and the displayed text are the same string.
    EXPECT_EQ(vrel_test::str(simple.description()), texts[i]);
  }
  // Kinds compare by their place in the enumeration, here the first against the last.
  EXPECT_LT(ErrorKind::NotFound, ErrorKind::UnexpectedEof);
}

TEST(IoError, OsForm) {
  io::Error e = io::Error::from_raw_os_error(ENOENT);
  EXPECT_TRUE(e.is_os());
  EXPECT_EQ(e.kind(), ErrorKind::NotFound);
  // This form carries just a number, so there is no inner error to borrow and no source to follow.
  EXPECT_TRUE(e.get_ref().is_none());
  EXPECT_TRUE(e.source().is_none());
  // The description is the fixed text of the kind; the display form below uses the platform's
  // message instead.
  EXPECT_EQ(vrel_test::str(e.description()), "entity not found");
  const std::string msg = os_message(ENOENT);
  const std::string code = std::to_string(ENOENT);
  // On Linux this reads "No such file or directory (os error 2)".
  EXPECT_EQ(show<"{}">(e), msg + " (os error " + code + ")");
  // The outer width does not pad the composed text.
  EXPECT_EQ(show<"{:>200}">(e), msg + " (os error " + code + ")");
  // The debug form adds the kind decoded from the number, which the display form leaves out.
  EXPECT_EQ(show<"{:?}">(e), "Os { code: " + code + ", kind: NotFound, message: \"" + msg + "\" }");
  EXPECT_EQ(show<"{:#?}">(e),
            "Os {\n    code: " + code + ",\n    kind: NotFound,\n    message: \"" + msg + "\",\n}");
  // Unlisted numbers still show the platform's message.
  io::Error unknown = io::Error::from_raw_os_error(1000);
  EXPECT_EQ(show<"{}">(unknown), os_message(1000) + " (os error 1000)");
  EXPECT_EQ(show<"{}">(io::Error::from_raw_os_error(0)), os_message(0) + " (os error 0)");
}

TEST(IoError, LastOsErrorReadsThisThreadsErrno) {
  // Sets errno directly, so no failing system call is needed. Nothing that could change errno may
  // come between this and last_os_error.
  sys::unix::os::set_errno(EACCES);
  io::Error e = io::Error::last_os_error();
  EXPECT_EQ(*e.raw_os_error(), EACCES);
  EXPECT_EQ(e.kind(), ErrorKind::PermissionDenied);
}

TEST(IoError, SimpleForm) {
  // A kind converts to an error implicitly, so code can return a bare kind where an error is
  // expected.
  io::Error e = ErrorKind::UnexpectedEof;
  EXPECT_TRUE(e.is_simple());
  EXPECT_EQ(show<"{}">(e), "unexpected end of file");
  EXPECT_EQ(show<"{:?}">(e), "Kind(UnexpectedEof)");
  EXPECT_EQ(show<"{:#?}">(e), "Kind(\n    UnexpectedEof,\n)");
  // Unlike the system form, a bare kind honours width and precision. The precision cuts "timed
  // out" to the six characters "timed ", trailing space included, and the width of 12 puts six
  // spaces in front.
  EXPECT_EQ(show<"[{:>12.6}]">(io::Error(ErrorKind::TimedOut)), "[      timed ]");
  EXPECT_TRUE(e.raw_os_error().is_none());
  // A bare kind has no boxed error to hand over, so the result is empty.
  EXPECT_TRUE(std::move(e).into_inner().is_none());
}

TEST(IoError, CustomFormWithText) {
  // The text is wrapped in a StringError, which is the type the downcasts below look for.
  io::Error e = io::Error::new_(ErrorKind::InvalidInput, "data provided contains a nul byte");
  EXPECT_TRUE(e.is_custom());
  EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
  EXPECT_TRUE(e.raw_os_error().is_none());
  EXPECT_EQ(show<"{}">(e), "data provided contains a nul byte");
  // The inner error prints its text in quotes, as a string's debug form does.
  EXPECT_EQ(show<"{:?}">(e), "Custom { kind: InvalidInput, error: \"data provided contains a nul byte\" }");
  EXPECT_EQ(vrel_test::str(e.description()), "data provided contains a nul byte");
  // The inner error is there, but it has no source, and neither has the outer one.
  ASSERT_TRUE(e.get_ref().is_some());
  EXPECT_TRUE(e.source().is_none());
  EXPECT_TRUE(e.cause().is_none());
  EXPECT_TRUE(e.get_ref()->is<error::StringError>());

  // Takes the box out of the outer error, so from here on the inner one belongs to this option.
  Option<error::BoxError> inner = std::move(e).into_inner();
  ASSERT_TRUE(inner.is_some());
  // The pointer refers into the box held by the option and is valid only as long as that box
  // lives.
  const error::StringError* s = inner->downcast_ref<error::StringError>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vrel_test::str(s->as_str()), "data provided contains a nul byte");
  EXPECT_EQ(show<"{:?}">(*inner), "\"data provided contains a nul byte\"");
  // After `into_inner` the outer error owns nothing more (no double release under ASan).
  EXPECT_TRUE(e.is_simple());
}

TEST(IoError, CustomFromOwnedTextAndCoreErrors) {
  io::Error owned = io::Error::new_(ErrorKind::Other, String::from("tab\there"));
  // The debug form escapes the tab, so the output holds a backslash and a t.
  EXPECT_EQ(show<"{:?}">(owned), "Custom { kind: Other, error: \"tab\\there\" }");
  io::Error cow = io::Error::new_(ErrorKind::Other, Cow<Str>::borrowed("borrowed"));
  EXPECT_EQ(show<"{}">(cow), "borrowed");

  // A core error type goes in as it is, and comes back out by downcasting.
  const u8 bad[] = {'a', 0xff};
  // The byte 0xff can't occur in UTF-8, so decoding stops after the 'a' and valid_up_to is 1.
  str::Utf8Error u = str::from_utf8(Slice<u8>(bad, 2)).unwrap_err();
  io::Error e = io::Error::new_(ErrorKind::InvalidData, u);
  // Display passes through to the inner error, whereas the description is a separate, fixed text.
  EXPECT_EQ(show<"{}">(e), show<"{}">(u));
  EXPECT_EQ(vrel_test::str(e.description()), "invalid utf-8: corrupt contents");
  const str::Utf8Error* back = e.get_ref()->downcast_ref<str::Utf8Error>();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->valid_up_to(), 1u);
  // Asking for a type other than the stored one gives null, so a caller can try several types in
  // turn.
  EXPECT_EQ(e.get_ref()->downcast_ref<error::StringError>(), nullptr);

  io::Error f = io::Error::new_(ErrorKind::Other, fmt::Error{});
  EXPECT_EQ(show<"{}">(f), "an error occurred when formatting an argument");
  // For this error the display text and the description are the same, unlike the UTF-8 error
  // above.
  EXPECT_EQ(vrel_test::str(f.description()), "an error occurred when formatting an argument");
}

TEST(IoError, MovesLeaveTheSourceEmpty) {
  io::Error a = io::Error::new_(ErrorKind::WriteZero, "failed to write whole buffer");
  io::Error b = std::move(a);
  // The move takes the record and leaves a bare kind of Other behind, so destroying both errors
  // releases the record once.
  EXPECT_TRUE(a.is_simple());
  EXPECT_EQ(a.kind(), ErrorKind::Other);
  EXPECT_EQ(b.kind(), ErrorKind::WriteZero);
  b = io::Error::from_raw_os_error(EPIPE);  // releases the record
  EXPECT_EQ(b.kind(), ErrorKind::BrokenPipe);
  // The error has to be moved into the result, and its kind must come through unchanged.
  io::Result<usize> r = Err(std::move(b));
  EXPECT_EQ(r.unwrap_err_unchecked().kind(), ErrorKind::BrokenPipe);
}

}  // namespace
