// The channel errors: texts, `Debug` forms, conversions, the error interface.
#include "vrel/system/error/boxed.h"
#include "vrel/system/sync/mpsc/error.h"
#include "vrel/system/sync/mpsc/internal/bounded.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;
using namespace vrel::sync::mpsc;
using vrel_test::show;

namespace {

// Checks that an error gives the same text through formatting, through `description`, and again
// through both once it is boxed. `expect_texts` takes the display text and the debug form
// separately, because the debug form names the variant instead of explaining it. The last test
// converts the narrower errors into the wider ones and makes sure that an unsent value survives
// the conversion.
template <class E>
void expect_texts(const E& e, const std::string& display, const std::string& debug) {
  EXPECT_EQ(show<"{}">(e), display);
  EXPECT_EQ(show<"{:?}">(e), debug);
  EXPECT_EQ(vrel_test::str(e.description()), display);
  // From here on the concrete type is hidden, so the same text has to come through the error
  // interface.
  error::BoxError boxed = error::BoxError::from(e);
  EXPECT_EQ(vrel_test::str(boxed->description()), display);
  EXPECT_EQ(show<"{}">(boxed), display);
}

TEST(ChannelErrors, TextsAndDebugForms) {
  expect_texts(RecvError{}, "receiving on a closed channel", "RecvError");
  expect_texts(TryRecvError(TryRecvError::Empty), "receiving on an empty channel", "Empty");
  expect_texts(TryRecvError(TryRecvError::Disconnected), "receiving on a closed channel", "Disconnected");
  expect_texts(RecvTimeoutError(RecvTimeoutError::Timeout), "timed out waiting on channel", "Timeout");
  expect_texts(RecvTimeoutError(RecvTimeoutError::Disconnected), "channel is empty and sending half is closed",
               "Disconnected");
  // The carried 5 appears in neither form; the debug form only marks with dots that something is
  // held.
  expect_texts(SendError<int>(5), "sending on a closed channel", "SendError { .. }");
  expect_texts(TrySendError<int>(TrySendError<int>::Full, 5), "sending on a full channel", "Full(..)");
  expect_texts(TrySendError<int>(TrySendError<int>::Disconnected, 5), "sending on a closed channel",
               "Disconnected(..)");
  // Padding applies to the text.
  EXPECT_EQ(show<"[{:>32}]">(RecvError{}), "[   receiving on a closed channel]");
  EXPECT_EQ(show<"{:?} {:?}">(mpsc_internal::Failure::Empty, mpsc_internal::Failure::Disconnected), "Empty Disconnected");
}

TEST(ChannelErrors, ConversionsKeepTheValue) {
  // `RecvError` stands for a closed channel, so it must become `Disconnected` and not `Timeout` or
  // `Empty`.
  EXPECT_EQ(RecvTimeoutError(RecvError{}), RecvTimeoutError::Disconnected);
  EXPECT_EQ(TryRecvError(RecvError{}), TryRecvError::Disconnected);
  TrySendError<std::string> t = SendError<std::string>("kept");
  EXPECT_TRUE(t.is_disconnected());
  EXPECT_EQ(std::move(t).into_inner(), "kept");
  EXPECT_EQ(std::move(SendError<std::string>("back")).into_inner(), "back");
}

}  // namespace
