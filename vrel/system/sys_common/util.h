// The runtime's last-resort output: `dumb_print` formats a report straight onto the panic
// output stream (descriptor 2); `abort` is the fatal runtime error; `report_overflow` the
// stack-overflow report.
//
//   vrel::fmt::with_args<"memory allocation of {} bytes failed\n">(
//       [](const vrel::fmt::Arguments& a) { vrel::sys_common::util::dumb_print(a); }, size);
//   vrel::sys_common::util::abort<"stack overflow">();   // never returns
//
// For the reports written while the process may be failing: fatal runtime errors, allocation
// failure, stack overflow, double panics. It takes no lock and allocates nothing of its own
// (the text is gathered in a fixed buffer on the stack and written out whenever that is full
// and at the end, so a short report leaves in one write and is not torn by other threads'
// output). Every error is ignored: with descriptor 2 closed it returns normally and prints
// nothing; a write that fails for another reason ends the output there. Bytes formatted
// before a formatting function panicked are still written.
//
// `abort` writes "fatal runtime error: " + the message + a line feed through `dumb_print` and
// ends the process with SIGABRT: no clean-up, no unwinding, no exit hooks. `report_overflow`
// writes "\n" + "thread '" + the current thread's name ("<unknown>" for an unnamed one) + "'
// has overflowed its stack" + "\n".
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
