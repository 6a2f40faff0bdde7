/*
 * Prints a reason code by using its number as the index into a table of names, so the order of the
 * names must match the enum's values.
 */
#include "vrel/panic_unwind/unwinder.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"

namespace vrel::fmt {

Result Debug<panic_unwind::UnwindReasonCode>::fmt(const panic_unwind::UnwindReasonCode& c, Formatter& f) {
  static constexpr Str NAMES[] = {
      "_URC_NO_REASON",          "_URC_FOREIGN_EXCEPTION_CAUGHT", "_URC_FATAL_PHASE2_ERROR",
      "_URC_FATAL_PHASE1_ERROR", "_URC_NORMAL_STOP",              "_URC_END_OF_STACK",
      "_URC_HANDLER_FOUND",      "_URC_INSTALL_CONTEXT",          "_URC_CONTINUE_UNWIND",
      "_URC_FAILURE",
  };
  const auto n = static_cast<u32>(c);
  // Code 9 is the last with a name, `_URC_FAILURE`; 10 would index past the table and prints as
  // "10".
  if (n < sizeof(NAMES) / sizeof(NAMES[0])) return f.write_str(NAMES[n]);
  return Display<u32>::fmt(n, f);
}

}  // namespace vrel::fmt
