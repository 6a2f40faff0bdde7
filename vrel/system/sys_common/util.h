// The runtime's last-resort output: `dumb_print` formats a report straight onto the panic
// output stream (descriptor 2); `abort` is the fatal runtime error; `report_overflow` the
// stack-overflow report.
//
//   vrel::sys_common::util::abort<"the thread table is corrupt: {}">(n);   // never returns
//
// For the reports written while the process may be failing: fatal runtime errors, allocation
// failure, stack overflow, double panics. It takes no lock and allocates nothing of its own.
// Every error is ignored: with descriptor 2 closed it returns normally and prints nothing.
//
// `abort` writes "fatal runtime error: " + the message + a line feed through `dumb_print` and
// ends the process with SIGABRT: no clean-up, no unwinding. `report_overflow` writes "\n" +
// "thread '" + the current thread's name ("<unknown>" for an unnamed one) + "' has overflowed
// its stack" + "\n".
#pragma once

#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/macros.h"

namespace vrel::sys_common::util {

VREL_API void dumb_print(const fmt::Arguments& args);

[[noreturn]] VREL_COLD VREL_API void abort(const fmt::Arguments& message) noexcept;

template <fmt::FormatString S, class... A>
[[noreturn]] VREL_COLD void abort(const A&... a) noexcept {
  fmt::with_args<S>([](const fmt::Arguments& args) { abort(args); }, a...);
  __builtin_unreachable();
}

VREL_API void report_overflow();

}  // namespace vrel::sys_common::util
