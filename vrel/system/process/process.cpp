#include "vrel/system/process/process.h"

#include "vrel/system/sys/unix/os.h"
#include "vrel/system/sys_common/cleanup.h"

namespace vrel::process {

void exit(i32 code) {
  sys_common::cleanup();
  sys::unix::os::exit(code);
}

void abort() noexcept { sys::unix::abort_internal(); }

}  // namespace vrel::process
