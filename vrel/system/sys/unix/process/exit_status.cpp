/*
 * Interprets a raw wait status through the platform's macros and writes it as text. Each reading
 * copies `raw_` into a local and tests the kind of status before extracting a number, so another
 * kind gives None or false. Display tries these readings in turn; Debug prints the number
 * uninterpreted.
 */
#include "vrel/system/sys/unix/process/exit_status.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

#include <sys/wait.h>

namespace vrel::sys::unix::process {

// (The macros want a modifiable int on some hosts.)
bool ExitStatus::success() const noexcept {
  int s = raw_;
  // In Linux's encoding raw 9 (killed by SIGKILL) has exit bits of 0, so without the WIFEXITED
  // test it would count as success.
  return WIFEXITED(s) && WEXITSTATUS(s) == 0;
}

Option<i32> ExitStatus::code() const noexcept {
  int s = raw_;
  if (WIFEXITED(s)) return i32{WEXITSTATUS(s)};
  return None;
}

Option<i32> ExitStatus::signal() const noexcept {
  int s = raw_;
  if (WIFSIGNALED(s)) return i32{WTERMSIG(s)};
  return None;
}

bool ExitStatus::core_dumped() const noexcept {
  int s = raw_;
  return WIFSIGNALED(s) && WCOREDUMP(s);
}

Option<i32> ExitStatus::stopped_signal() const noexcept {
  int s = raw_;
  if (WIFSTOPPED(s)) return i32{WSTOPSIG(s)};
  return None;
}

bool ExitStatus::continued() const noexcept {
  int s = raw_;
  return WIFCONTINUED(s);
}

}  // namespace vrel::sys::unix::process

namespace vrel {

using sys::unix::process::ExitStatus;

fmt::Result fmt::Display<ExitStatus>::fmt(const ExitStatus& s, fmt::Formatter& f) {
  if (Option<i32> c = s.code()) return fmt::write<"exit code: {}">(f.sink(), *c);
  if (Option<i32> g = s.signal()) return fmt::write<"signal: {}">(f.sink(), *g);
  if (Option<i32> g = s.stopped_signal()) return fmt::write<"stopped (not terminated) by signal: {}">(f.sink(), *g);
  if (s.continued()) return f.write_str("continued (WIFCONTINUED)");
  const i32 raw = s.into_raw();
  // The cast gives the hexadecimal form the unsigned 32-bit pattern: -1 would read 0xffffffff.
  return fmt::write<"unrecognised wait status: {} {:#x}">(f.sink(), raw, static_cast<u32>(raw));
}

namespace {
// The platform status inside the portable one: ExitStatus(ExitStatus(raw)).
struct RawStatus {
  i32 raw;
};
}  // namespace

// Declared ahead of the formatter below, since a specialization must precede the first use that
// would instantiate it.
template <>
struct fmt::Debug<RawStatus> {
  static fmt::Result fmt(const RawStatus& s, fmt::Formatter& f) { return f.debug_tuple("ExitStatus").field(s.raw).finish(); }
};

fmt::Result fmt::Debug<ExitStatus>::fmt(const ExitStatus& s, fmt::Formatter& f) {
  return f.debug_tuple("ExitStatus").field(RawStatus{s.into_raw()}).finish();
}

}  // namespace vrel
