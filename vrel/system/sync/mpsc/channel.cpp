/*
 * Ends broken channel operations: one function aborts, the other panics.
 */
#include "vrel/system/sync/mpsc/channel.h"

#include "vrel/system/process/process.h"

namespace vrel::sync::mpsc::mpsc_internal {

// Aborts because a panic could not leave a `noexcept` function.
void too_many_senders() noexcept { process::abort(); }

// Panics with the caller's `loc`.
void unreachable_state(Location loc) { panicking::panic("internal error: entered unreachable code", loc); }

}  // namespace vrel::sync::mpsc::mpsc_internal
