// Panics raised for real in tests: through the platform unwinder, running every destructor on
// the way up to the nearest `try_call`, without running the panic hook.
#pragma once

#include "vrel/alloc/any_box.h"
#include "vrel/core/types.h"
#include "vrel/system/panic/panic.h"
#include "vrel/system/panic/try_call.h"

#include <gtest/gtest.h>

#include <utility>

namespace sort_test {

// Raises a panic whose payload is `code`: counted on this thread as every panic is, but
// without the hook, so nothing is printed.
[[noreturn]] inline void raise_panic(int code) { vrel::panic::resume_unwind(vrel::AnyBox::make(code)); }

// Runs `f`; true when a panic with payload `code` unwound out of it.
template <class F>
bool panics_with(int code, F&& f) {
  auto r = vrel::panicking::try_call(std::forward<F>(f));
  if (r.is_ok()) return false;
  vrel::AnyBox payload = std::move(r).unwrap_err_unchecked();
  const int* got = payload.downcast_ref<int>();
  return got != nullptr && *got == code;
}

}  // namespace sort_test
