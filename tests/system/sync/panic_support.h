// Real panics for lock tests: raised through the unwinding runtime and caught by `try_call`,
// so that guards are released by unwinding exactly as they are in a panicking program.
//
// The panic handler counts a panic on its thread before unwinding starts, and the catch point
// takes the count back. Until the handler keeps the counts, `raise_panic` and `panics` do that
// counting themselves, through the same counters `thread::panicking` reads.
#pragma once

#include "vrel/core/any.h"
#include "vrel/core/panic/box_me_up.h"
#include "vrel/core/str/str.h"
#include "vrel/panic_unwind/any_box.h"
#include "vrel/panic_unwind/panic_runtime.h"
#include "vrel/panic_unwind/try_call.h"
#include "vrel/system/panicking/count.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace vrel_test {

struct StrPanicPayload {
  vrel::Str msg;
  vrel::RawAnyBox take_box() { return vrel::AnyBox::make(msg).into_raw(); }
  vrel::AnyRef get() { return vrel::AnyRef::of(msg); }
};

// Starts unwinding with a string payload; never returns.
[[noreturn]] inline void raise_panic(vrel::Str msg) {
  vrel::panicking::count_internal::increase();
  StrPanicPayload p{msg};
  vrel::BoxMeUp b = vrel::BoxMeUp::of(p);
  (void)__vrel_start_panic(&b);
  std::abort();  // nobody caught it
}

// Runs `f`; returns the panic's message when it panicked, or nothing.
template <class F>
std::optional<std::string> panics(F&& f) {
  auto r = vrel::panic_unwind::try_call(std::forward<F>(f));
  if (r.is_ok()) return std::nullopt;
  vrel::panicking::count_internal::decrease();
  const vrel::Str* s = r.unwrap_err_unchecked().template downcast_ref<vrel::Str>();
  return s != nullptr ? std::string(s->data(), s->len()) : std::string("<other>");
}

// This thread counts as panicking while it lives (a destructor running during unwinding).
struct AsIfPanicking {
  AsIfPanicking() { vrel::panicking::count_internal::increase(); }
  ~AsIfPanicking() { vrel::panicking::count_internal::decrease(); }
  AsIfPanicking(const AsIfPanicking&) = delete;
  AsIfPanicking& operator=(const AsIfPanicking&) = delete;
};

}  // namespace vrel_test
