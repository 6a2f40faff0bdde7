// Panics raised for real in tests: through the platform unwinder, running every destructor on
// the way up to the nearest `try_call`, without going through the panic handler.
#pragma once

#include "vrel/core/panic/box_me_up.h"
#include "vrel/core/types.h"
#include "vrel/panic_unwind/any_box.h"
#include "vrel/panic_unwind/panic_runtime.h"
#include "vrel/panic_unwind/try_call.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>

namespace sort_test {

// Raises a panic whose payload is `code`.
struct IntPanic {
  std::optional<int> code;
  vrel::RawAnyBox take_box() {
    vrel::AnyBox b = vrel::AnyBox::make(*code);
    code.reset();
    return std::move(b).into_raw();
  }
  vrel::AnyRef get() { return vrel::AnyRef::of(*code); }
};
[[noreturn]] inline void raise_panic(int code) {
  IntPanic h{code};
  vrel::BoxMeUp b = vrel::BoxMeUp::of(h);
  vrel::u32 reason = __vrel_start_panic(&b);
  ADD_FAILURE() << "raising a panic returned " << reason;
  std::abort();
}

// Runs `f`; true when a panic with payload `code` unwound out of it.
template <class F>
bool panics_with(int code, F&& f) {
  auto r = vrel::panic_unwind::try_call(std::forward<F>(f));
  if (r.is_ok()) return false;
  vrel::AnyBox payload = std::move(r).unwrap_err_unchecked();
  const int* got = payload.downcast_ref<int>();
  return got != nullptr && *got == code;
}

}  // namespace sort_test
