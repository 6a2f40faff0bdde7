// Expecting a panic: the statement must panic with exactly `message`.
//
//   VREL_EXPECT_PANIC(v.remove(7), "removal index (is 7) should be < len (is 3)");         // death test
//   VREL_EXPECT_PANIC_CAUGHT(parse(""), "cannot parse integer from empty string");         // in process
//   vrel_test::Caught c = vrel_test::catch_panic([&] { risky(); });   // c.message, c.report
//   vrel_test::raise_panic("boom");   vrel_test::panics([&] { ... });   vrel_test::panics_with(7, f);
//
// `VREL_EXPECT_PANIC` is a death test: the statement runs in a child process, which must end
// with the panic's report ("panicked at '<message>', ") on standard error. A panic in a
// death-test child ends the child after its report (the hook installed below does that), as
// an uncaught panic ends a program; it never unwinds into GoogleTest's own `catch (...)`. Use
// it where the panic must end the process, or where it passes through a `noexcept` frame.
//
// `VREL_EXPECT_PANIC_CAUGHT` and `catch_panic` run the statement in this process inside
// `panic::catch_unwind`, with the thread's output captured: the payload's message and the
// report are both checked, nothing reaches standard error, and destructors between the panic
// and the statement run as in any caught panic.
//
// `raise_panic` raises a panic for real, through the unwinding runtime, with no hook and so no
// report (the panic is still counted on its thread, and the catch point takes the count back):
// guards and destructors between it and the catch point run exactly as in a panicking program.
// `panics` and `panics_with` run a callable inside a catch point, without output capture.
// `AsIfPanicking` makes this thread count as panicking while it lives (a destructor running
// during unwinding).
//
// GoogleTest's own `catch (...)` around a test body would swallow a panic that escapes the
// body and end the process with "Vrel panics must be rethrown": a body that may panic must
// catch it itself, with these.
#pragma once

#include "vrel/alloc/any_box.h"
#include "vrel/alloc/string.h"
#include "vrel/alloc/sync/arc.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/str/str.h"
#include "vrel/system/io/capture.h"
#include "vrel/system/panic/count.h"
#include "vrel/system/panic/panic.h"
#include "vrel/system/sync/mutex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace vrel_test {

// The message a panic payload carries: its text, or "Box<Any>" for a payload of another type.
inline std::string payload_message(const vrel::AnyBox& payload) {
  if (const vrel::Str* s = payload.downcast_ref<vrel::Str>()) return std::string(s->data(), s->len());
  if (const vrel::String* s = payload.downcast_ref<vrel::String>()) return std::string(s->data(), s->len());
  return "Box<Any>";
}

struct Caught {
  bool panicked = false;
  std::string message;  // from the payload
  std::string report;   // what the hook wrote while the statement ran
};

// Runs `f` with this thread's output captured; whether it panicked, with what, and the report.
template <class F>
Caught catch_panic(F&& f) {
  using Buffer = vrel::Arc<vrel::sync::Mutex<vrel::Vec<vrel::u8>>>;
  Buffer buf = Buffer::make();
  vrel::Option<vrel::io::LocalStream> previous = vrel::io::set_output_capture(vrel::Some(buf.clone()));
  auto r = vrel::panic::catch_unwind(std::forward<F>(f));
  (void)vrel::io::set_output_capture(std::move(previous));
  Caught c;
  if (r.is_err()) {
    c.panicked = true;
    c.message = payload_message(r.unwrap_err_unchecked());
  }
  auto g = vrel::sync::ignore_poison(buf->lock());
  c.report.assign(reinterpret_cast<const char*>(g->as_ptr()), g->len());
  return c;
}

// Starts unwinding with `msg` (a `Str` payload) or `code` (an `int` payload); never returns.
[[noreturn]] inline void raise_panic(vrel::Str msg) { vrel::panic::resume_unwind(vrel::AnyBox::make(msg)); }
[[noreturn]] inline void raise_panic(int code) { vrel::panic::resume_unwind(vrel::AnyBox::make(code)); }

// Runs `f`; the message of the panic that unwound out of it (`payload_message`), or nothing.
template <class F>
std::optional<std::string> panics(F&& f) {
  auto r = vrel::panic::catch_unwind(std::forward<F>(f));
  if (r.is_ok()) return std::nullopt;
  return payload_message(r.unwrap_err_unchecked());
}

// Runs `f`; true when a panic with the `int` payload `code` unwound out of it.
template <class F>
bool panics_with(int code, F&& f) {
  auto r = vrel::panic::catch_unwind(std::forward<F>(f));
  if (r.is_ok()) return false;
  const int* got = r.unwrap_err_unchecked().template downcast_ref<int>();
  return got != nullptr && *got == code;
}

struct AsIfPanicking {
  AsIfPanicking() { vrel::panicking::count_internal::increase(); }
  ~AsIfPanicking() { vrel::panicking::count_internal::decrease(); }
  AsIfPanicking(const AsIfPanicking&) = delete;
  AsIfPanicking& operator=(const AsIfPanicking&) = delete;
};

// In a death-test child, a panic ends the process once reported, instead of unwinding into
// GoogleTest's `catch (...)`. Installed once per test program, before any test runs.
struct DeathTestPanicsAbort {
  DeathTestPanicsAbort() {
    vrel::panic::set_hook([previous = vrel::panic::take_hook()](const vrel::PanicInfo& info) {
      vrel::panic::call_hook(previous, info);
      if (::testing::internal::InDeathTestChild()) std::abort();
    });
  }
};
inline DeathTestPanicsAbort DEATH_TEST_PANICS_ABORT;

inline std::string regex_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

inline std::string panic_regex(const std::string& message) {
  return "panicked at '" + regex_escape(message) + "', ";
}

inline ::testing::AssertionResult panicked_with(const Caught& c, const std::string& message) {
  if (!c.panicked) return ::testing::AssertionFailure() << "did not panic";
  if (c.message != message)
    return ::testing::AssertionFailure() << "panicked with '" << c.message << "', expected '" << message << "'";
  if (c.report.find("panicked at '" + message + "', ") == std::string::npos)
    return ::testing::AssertionFailure() << "report does not show the message: " << c.report;
  return ::testing::AssertionSuccess();
}

}  // namespace vrel_test

#define VREL_EXPECT_PANIC(stmt, message) EXPECT_DEATH({ stmt; }, ::vrel_test::panic_regex(message))

#define VREL_EXPECT_PANIC_CAUGHT(stmt, message) \
  EXPECT_TRUE(::vrel_test::panicked_with(::vrel_test::catch_panic([&] { stmt; }), (message)))
