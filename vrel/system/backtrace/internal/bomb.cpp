/*
 * Holds the cold panic path that Bomb's destructor takes while still armed.
 */
#include "vrel/system/backtrace/internal/bomb.h"

#include "vrel/core/panicking.h"

namespace vrel::backtrace::backtrace_internal {

void Bomb::explode() { panicking::panic("cannot panic during the backtrace function", Location{}); }

}  // namespace vrel::backtrace::backtrace_internal
