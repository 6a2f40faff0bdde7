// Output capture: the untouched fast path, installing and removing, the print path into the
// buffer, and the panic once the thread's slot is gone.
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/system/io/capture.h"
#include "vrel/system/thread/local/local_key.h"
#include "tests/support/panic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

using namespace vrel;
using io::LocalStream;

namespace {

LocalStream new_stream() { return LocalStream::make(); }

std::string contents(const LocalStream& s) {
  auto g = (*s).lock().unwrap();
  return std::string(reinterpret_cast<const char*>(g->as_ptr()), g->len());
}

bool print(const fmt::Arguments& a) { return io::print_to_buffer_if_capture_used(a); }

// Checks in a process of its own (re-executed, so nothing earlier installed a capture); the
// exit code says which check failed.
[[noreturn]] void fresh_process_checks() {
  int step = 0;
  auto expect = [&](bool ok) {
    ++step;
    if (!ok) _exit(step);
  };
  expect(!io::output_capture_used());
  expect(io::set_output_capture(None).is_none());
  expect(!io::io_internal::slot_touched());  // the fast path left thread-local storage alone
  expect(!fmt::with_args<"x">(&print));
  expect(!io::io_internal::slot_touched());

  // Installed and removed on another thread: the flag stays set for the whole process.
  std::thread([] {
    (void)io::set_output_capture(Some(new_stream()));
    (void)io::set_output_capture(None);
  }).join();
  expect(io::output_capture_used());
  expect(io::set_output_capture(None).is_none());
  expect(io::io_internal::slot_touched());  // now the slow path runs
  _exit(0);
}

TEST(Capture, FastPathBeforeAnyInstallation) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fresh_process_checks(), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(Capture, InstallReturnsThePreviousAndPrintsGoToTheBuffer) {
  LocalStream a = new_stream(), b = new_stream();
  EXPECT_TRUE(io::set_output_capture(Some(a.clone())).is_none());
  EXPECT_TRUE(io::output_capture_used());
  EXPECT_TRUE(fmt::with_args<"one {}\n">(&print, 1));

  Option<LocalStream> prev = io::set_output_capture(Some(b.clone()));
  ASSERT_TRUE(prev.is_some());
  EXPECT_TRUE(LocalStream::ptr_eq(*prev, a));
  EXPECT_TRUE(fmt::with_args<"two\n">(&print));

  prev = io::set_output_capture(None);
  ASSERT_TRUE(prev.is_some());
  EXPECT_TRUE(LocalStream::ptr_eq(*prev, b));
  EXPECT_FALSE(fmt::with_args<"three\n">(&print));  // nothing installed: the caller prints for real
  EXPECT_TRUE(io::output_capture_used());

  EXPECT_EQ(contents(a), "one 1\n");
  EXPECT_EQ(contents(b), "two\n");
}

struct PrintsWhileShown {
  bool* inner_captured;
};
struct PanicsWhenShown {};

}  // namespace

template <>
struct vrel::fmt::Display<PrintsWhileShown> {
  static fmt::Result fmt(const PrintsWhileShown& p, fmt::Formatter& f) {
    *p.inner_captured = fmt::with_args<"inner">(&print);
    return f.write_str("outer");
  }
};
template <>
struct vrel::fmt::Display<PanicsWhenShown> {
  static fmt::Result fmt(const PanicsWhenShown&, fmt::Formatter& f) {
    (void)f.write_str("partial ");
    vrel_test::raise_panic("while shown");
  }
};

namespace {

TEST(Capture, FormattingThatPrintsOrPanicsKeepsTheCapture) {
  LocalStream s = new_stream();
  (void)io::set_output_capture(Some(s.clone()));

  // Printing from inside a captured print goes to the real stream, without deadlocking on the
  // buffer's mutex.
  bool inner_captured = true;
  EXPECT_TRUE(fmt::with_args<"[{}]">(&print, PrintsWhileShown{&inner_captured}));
  EXPECT_FALSE(inner_captured);

  // A panic while formatting: the text so far stays, the capture goes back into the slot and
  // the buffer's mutex is poisoned (a panic began while it was held).
  EXPECT_EQ(vrel_test::panics([] { (void)fmt::with_args<"{}">(&print, PanicsWhenShown{}); }), "while shown");
  EXPECT_TRUE((*s).is_poisoned());
  EXPECT_TRUE(fmt::with_args<"|after">(&print));  // a poisoned buffer is written all the same

  Option<LocalStream> back = io::set_output_capture(None);
  ASSERT_TRUE(back.is_some());
  EXPECT_TRUE(LocalStream::ptr_eq(*back, s));
  auto g = sync::ignore_poison((*s).lock());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(g->as_ptr()), g->len()), "[outer]partial |after");
}

struct InstallsWhenDestroyed {
  ~InstallsWhenDestroyed() { (void)io::set_output_capture(None); }
};

TEST(Capture, AfterTheSlotIsDestroyedInstallingPanics) {
  VREL_EXPECT_PANIC(std::thread([] {
                      // The slot is reached first, so it is destroyed first at thread exit.
                      (void)io::set_output_capture(Some(new_stream()));
                      (void)io::set_output_capture(None);
                      VREL_THREAD_LOCAL(LATE, InstallsWhenDestroyed, InstallsWhenDestroyed{});
                      LATE.with([](InstallsWhenDestroyed&) {});
                    }).join(),
                    "cannot access a Thread Local Storage value during or after destruction");
}

}  // namespace
