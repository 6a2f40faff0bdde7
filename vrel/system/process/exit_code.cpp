/*
 * Prints an exit code as two nested tuples by wrapping the byte in a private type that also prints
 * as "ExitCode".
 */
#include "vrel/system/process/exit_code.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"

namespace vrel {

namespace {
// The platform's code inside the portable one: ExitCode(ExitCode(1)).
struct RawCode {
  u8 code;
};
}  // namespace

// This specialization has to stand before the formatter below, whose `field(RawCode{...})` would
// otherwise instantiate the primary template.
template <>
struct fmt::Debug<RawCode> {
  static fmt::Result fmt(const RawCode& c, fmt::Formatter& f) { return f.debug_tuple("ExitCode").field(c.code).finish(); }
};

fmt::Result fmt::Debug<process::ExitCode>::fmt(const process::ExitCode& c, fmt::Formatter& f) {
  return f.debug_tuple("ExitCode").field(RawCode{c.code()}).finish();
}

}  // namespace vrel
