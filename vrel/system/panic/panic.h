// Catching and resuming panics, and the panic hook.
//
//   vrel::Result<int, vrel::AnyBox> r = vrel::panic::catch_unwind([&] { return risky(); });
//   if (r.is_err()) vrel::panic::resume_unwind(std::move(r).unwrap_err());   // let it go on
//
// `catch_unwind` runs a callable and returns its value (`Unit` for one returning nothing), or
// the payload of a panic that unwound out of it: a `Str` for a panic with constant text, a
// `String` for a formatted one, whatever value `panic_any` raised. The report was already
// printed by the hook; after the catch this thread is no longer panicking. Destructors of the
// frames in between run on the way. The callable must let a panic through: a `noexcept`
// function on the way ends the process, as does a C++ `catch (...)` that swallows the panic
// ("Vrel panics must be rethrown"); a C++ exception reaching the catch ends it too ("Vrel
// cannot catch foreign exceptions"). Catching costs nothing but the call until a panic comes.
//
// `resume_unwind` raises a payload again without running the hook: nothing is printed.
//
// The hook runs for every panic before unwinding starts, on the panicking thread, with the
// `PanicInfo`; it may run on several threads at once. `set_hook` replaces it (the old custom
// hook is released after the switch), `take_hook` puts the default back and returns the old
// one (a hook that calls the default hook if none was set). Both panic with "cannot modify the
// panic hook from a panicking thread" when called during a panic, a hook included.
#pragma once

#include "vrel/alloc/any_box.h"
#include "vrel/alloc/boxed.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/panic/panic_info.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/panic/panicking.h"
#include "vrel/system/panic/try_call.h"

#include <type_traits>
#include <utility>

namespace vrel::panic {

// The table of a hook: the common head, then the call.
struct HookTable {
  void (*drop)(void* data);
  usize size;
  usize align;
  void (*call)(void* data, const PanicInfo* info);
};
static_assert(sizeof(HookTable) == 32);

// An owned hook: a callable taking the `PanicInfo`, callable from any thread.
using Hook = BoxDyn<HookTable>;

namespace hook_internal {
template <class F>
void call(void* data, const PanicInfo* info) {
  (*static_cast<F*>(data))(*info);
}
template <class F>
void drop(void* data) {
  static_cast<F*>(data)->~F();
}
template <class F>
inline constexpr HookTable TABLE = {&drop<F>, sizeof(F), alignof(F), &call<F>};
}  // namespace hook_internal

// `f` as an owned hook.
template <class F>
Hook make_hook(F f) {
  return Hook::from(Box<F>::make(std::move(f)), &hook_internal::TABLE<F>);
}

VREL_API void set_hook(Hook hook, Location loc = {});
template <class F>
  requires std::is_invocable_v<F&, const PanicInfo&>
void set_hook(F f, Location loc = {}) {
  set_hook(make_hook(std::move(f)), loc);
}
VREL_API Hook take_hook(Location loc = {});

// Calls a hook.
inline void call_hook(const Hook& hook, const PanicInfo& info) { hook.table()->call(hook.data(), &info); }

template <class F>
auto catch_unwind(F&& f) {
  return panicking::try_call(std::forward<F>(f));
}

[[noreturn]] VREL_API void resume_unwind(AnyBox payload);

// Panics with `payload` as the panic's value (the hook reports a `Str` as the message and any
// other type as "Box<Any>").
template <class T>
[[noreturn]] void panic_any(T payload, Location loc = {}) {
  panicking::begin_panic(std::move(payload), loc);
}

}  // namespace vrel::panic
