/*
 * Runs both shutdown steps through one Once, because a second pass over the finished hook queue
 * would panic on DONE.
 */
#include "vrel/system/sys_common/cleanup.h"

#include "vrel/system/sync/once.h"
#include "vrel/system/sys/unix/stack_overflow.h"
#include "vrel/system/sys_common/at_exit.h"

namespace vrel::sys_common {

namespace {
constinit sync::Once CLEANUP;
}  // namespace

void cleanup() {
  CLEANUP.call_once([] {
    sys::unix::stack_overflow::cleanup();
    at_exit_imp::cleanup();
  });
}

}  // namespace vrel::sys_common
