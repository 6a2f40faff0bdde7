// Real panics for lock tests: raised through the unwinding runtime and caught by `try_call`,
// so that guards are released by unwinding exactly as they are in a panicking program.
//
// `raise_panic` counts the panic on its thread as the panic handler does (through
// `resume_unwind`, which runs no hook, so nothing is printed), and the catch point takes the
// count back.
#pragma once

#include "vrel/alloc/any_box.h"
#include "vrel/core/any.h"
#include "vrel/core/str/str.h"
#include "vrel/system/panic/count.h"
#include "vrel/system/panic/panic.h"
#include "vrel/system/panic/try_call.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace vrel_test {

// Starts unwinding with a string payload; never returns.
[[noreturn]] inline void raise_panic(vrel::Str msg) { vrel::panic::resume_unwind(vrel::AnyBox::make(msg)); }

// Runs `f`; returns the panic's message when it panicked, or nothing.
template <class F>
std::optional<std::string> panics(F&& f) {
  auto r = vrel::panicking::try_call(std::forward<F>(f));
  if (r.is_ok()) return std::nullopt;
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
