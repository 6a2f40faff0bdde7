// `Output`: what a finished child left behind: its exit status and everything it wrote to its
// standard output and standard error, as `Command::output` and `Child::wait_with_output`
// collect it.
//
//   vrel::process::Output o = VREL_TRY(vrel::process::Command("/bin/sh").arg("-c").arg("echo hi").output());
//   // o.status.success(), o.stdout == "hi\n", o.stderr empty
//
// A plain value owning its two byte buffers (a stream that was not piped leaves its buffer
// empty). Debug: Output { status: ExitStatus(ExitStatus(0)), stdout: "hi\n", stderr: "" },
// each buffer shown as text when it is UTF-8 and as a list of bytes otherwise.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/process/exit_status.h"

namespace vrel::process {

struct Output {
  ExitStatus status;
  Vec<u8> stdout;
  Vec<u8> stderr;
};

}  // namespace vrel::process

namespace vrel {
template <>
struct fmt::Debug<process::Output> {
  VREL_API static fmt::Result fmt(const process::Output& o, fmt::Formatter& f);
};
}  // namespace vrel
