// `ExitCode`: the 8-bit code a program hands back to the platform when it ends.
//
//   vrel::process::ExitCode c = ok ? vrel::process::ExitCode::SUCCESS : vrel::process::ExitCode::FAILURE;
//   vrel::process::exit(c.to_i32());
//
// `SUCCESS` is 0 and `FAILURE` 1; any other code comes from `from`. A plain value: nothing
// here fails, panics or blocks. Debug: ExitCode(ExitCode(1)).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::process {

class ExitCode {
 public:
  static const ExitCode SUCCESS;
  static const ExitCode FAILURE;

  static constexpr ExitCode from(u8 code) noexcept { return ExitCode(code); }
  constexpr u8 code() const noexcept { return code_; }
  constexpr i32 to_i32() const noexcept { return code_; }

  constexpr bool operator==(const ExitCode&) const noexcept = default;

 private:
  constexpr explicit ExitCode(u8 code) noexcept : code_(code) {}
  u8 code_;
};

inline constexpr ExitCode ExitCode::SUCCESS = ExitCode(0);
inline constexpr ExitCode ExitCode::FAILURE = ExitCode(1);

}  // namespace vrel::process

namespace vrel {
template <>
struct fmt::Debug<process::ExitCode> {
  VREL_API static fmt::Result fmt(const process::ExitCode& c, fmt::Formatter& f);
};
}  // namespace vrel
