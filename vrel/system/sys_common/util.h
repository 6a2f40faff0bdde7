// The runtime's last-resort output: `dumb_print` formats a report straight onto the panic
// output stream (descriptor 2).
//
//   vrel::fmt::with_args<"memory allocation of {} bytes failed\n">(
//       [](const vrel::fmt::Arguments& a) { vrel::sys_common::util::dumb_print(a); }, size);
//
// For the reports written while the process may be failing: fatal runtime errors, allocation
// failure, stack overflow, double panics. It takes no lock and allocates nothing of its own
// (the text is gathered in a fixed buffer on the stack and written out whenever that is full
// and at the end, so a short report leaves in one write and is not torn by other threads'
// output). Every error is ignored: with descriptor 2 closed it returns normally and prints
// nothing; a write that fails for another reason ends the output there. Bytes formatted
// before a formatting function panicked are still written.
#pragma once

#include "vrel/core/fmt/arguments.h"
#include "vrel/core/macros.h"

namespace vrel::sys_common::util {

VREL_API void dumb_print(const fmt::Arguments& args);

}  // namespace vrel::sys_common::util
