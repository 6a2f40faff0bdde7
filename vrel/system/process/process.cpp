/*
 * Ends or identifies the calling process by forwarding to the platform layer.
 */
#include "vrel/system/process/process.h"

#include "vrel/system/sys/unix/os.h"
#include "vrel/system/sys/unix/process/process.h"
#include "vrel/system/sys_common/cleanup.h"

namespace vrel::process {

void exit(i32 code) {
  // Has to come first: the platform exit does not return.
  sys_common::cleanup();
  sys::unix::os::exit(code);
}

void abort() noexcept { sys::unix::abort_internal(); }

u32 id() noexcept { return sys::unix::process::getpid(); }
u32 parent_id() noexcept { return sys::unix::process::getppid(); }

}  // namespace vrel::process
