// The panic handler and the system layer's panic entries: count the panic, run the hook, start
// unwinding.
//
//   vrel::panicking::begin_panic(vrel::Str("failed to allocate a guard page"));   // a fixed text
//   vrel::panicking::begin_panic_fmt(args);   // what `vrel_begin_unwind` does for the core layer
//
// Every panic of the process goes through `vrel_panic_with_hook`: it counts the panic on this
// thread and in the process, runs the panic hook under the hook lock (the default hook writes
// "thread '<name>' panicked at '<message>', <file>:<line>:<col>" to the thread's output capture
// or standard error, plus the one-time backtrace hint), and raises the payload. A panic raised
// while this thread is already unwinding one still runs the hook, then prints "thread panicked
// while panicking. aborting." and ends the process with SIGABRT; a panic from inside that hook
// prints "thread panicked while processing panic. aborting." and aborts without a hook. A
// panic that no catch point takes ends in the fatal runtime error "failed to initiate panic,
// error 5". None of these entries returns.
//
// The catch side, `try_cleanup`, is what a catch point calls with the exception object it
// received: it returns the payload and counts the panic as over on this thread.
//
// The fixed-name entries defined here (`vrel_begin_unwind`, `vrel_panic_with_hook`,
// `vrel_panic`, the short-backtrace end marker `__vrel_end_short_backtrace` and
// `__vrel_fatal_runtime_error`) are declared in the C view.
#pragma once

#include "vrel/abi.h"
#include "vrel/core/fmt/arguments.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/box_me_up.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/panic/panic_info.h"
#include "vrel/core/types.h"
#include "vrel/system/panic/count.h"
#include "vrel/system/panic/payload.h"

#include <type_traits>
#include <utility>

namespace vrel::panicking {

// Calls `f()` inside the short-backtrace end marker.
template <class F>
VREL_INLINE void end_short_backtrace(F&& f) {
  using Fn = std::remove_reference_t<F>;
  __vrel_end_short_backtrace([](void* p) { (*static_cast<Fn*>(p))(); }, static_cast<void*>(&f));
}

// Panics with `msg` as the payload and no format request (the library's fixed-text panics use
// a `Str`); the hook sees a `Str` payload as the message and any other type as "Box<Any>".
template <class M>
[[noreturn]] VREL_COLD void begin_panic(M msg, Location loc = {}) {
  BeginPanicPayload<M> holder(std::move(msg));
  BoxMeUp payload = BoxMeUp::of(holder);
  end_short_backtrace([&] { vrel_panic_with_hook(&payload, nullptr, &loc); });
  __builtin_unreachable();
}

// Panics with a format request at `loc` (builds the `PanicInfo` and calls `vrel_begin_unwind`).
[[noreturn]] VREL_COLD VREL_API void begin_panic_fmt(const fmt::Arguments& msg, Location loc = {});

// Counts the panic and raises `payload` with no hook and no report (a resumed panic).
[[noreturn]] VREL_COLD VREL_API void vrel_panic_without_hook(AnyBox payload);

// The catch side: the payload of the exception object a catch point received; the panic is
// over on this thread. A foreign exception ends the process ("Vrel cannot catch foreign
// exceptions").
VREL_API RawAnyBox try_cleanup(void* exception);

// The default panic hook.
VREL_API void default_hook(const PanicInfo& info);

}  // namespace vrel::panicking
