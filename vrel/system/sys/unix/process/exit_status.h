// `ExitStatus`: how a child process ended (or changed state), as the raw wait status that
// `waitpid` reports, with its readings.
//
//   vrel::process::ExitStatus s = VREL_TRY(child.wait());
//   if (!s.success()) use(s.code(), s.signal());   // exit code, or the signal that ended it
//
// The readings are the host's own (`WIFEXITED`, `WEXITSTATUS`, `WIFSIGNALED`, `WTERMSIG`,
// `WCOREDUMP`, `WIFSTOPPED`, `WSTOPSIG`, `WIFCONTINUED`), so a status taken from the platform
// reads the same whatever its encoding; `from_raw` takes any number and never fails. A status
// is one of: exited (`code`, and `success` for code 0), ended by a signal (`signal`,
// `core_dumped`), stopped (`stopped_signal`) or continued (`continued`); only the first two
// come from `wait`, the others only from `from_raw` of a status taken with WUNTRACED or
// WCONTINUED.
//
// Display: "exit code: " + the code, or "signal: " + the signal; a stopped status shows
// "stopped (not terminated) by signal: " + the signal, a continued one "continued
// (WIFCONTINUED)", anything else "unrecognised wait status: " + the number in decimal and in
// hexadecimal. Debug: ExitStatus(ExitStatus(256)).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"

namespace vrel::sys::unix::process {

class VREL_API ExitStatus {
 public:
  static constexpr ExitStatus from_raw(i32 raw) noexcept { return ExitStatus(raw); }
  constexpr i32 into_raw() const noexcept { return raw_; }

  // Exited with code 0.
  bool success() const noexcept;
  // The exit code, when the process exited.
  Option<i32> code() const noexcept;
  // The signal that ended the process.
  Option<i32> signal() const noexcept;
  // Ended by a signal, leaving a core image.
  bool core_dumped() const noexcept;
  // The signal that stopped the process.
  Option<i32> stopped_signal() const noexcept;
  // Resumed by SIGCONT.
  bool continued() const noexcept;

  constexpr bool operator==(const ExitStatus&) const noexcept = default;

 private:
  constexpr explicit ExitStatus(i32 raw) noexcept : raw_(raw) {}
  i32 raw_;
};

}  // namespace vrel::sys::unix::process

namespace vrel {
template <>
struct fmt::Display<sys::unix::process::ExitStatus> {
  VREL_API static fmt::Result fmt(const sys::unix::process::ExitStatus& s, fmt::Formatter& f);
};
template <>
struct fmt::Debug<sys::unix::process::ExitStatus> {
  VREL_API static fmt::Result fmt(const sys::unix::process::ExitStatus& s, fmt::Formatter& f);
};
}  // namespace vrel
