/*
 * Renders the integer conversion error: Display and description() share one fixed message, while
 * Debug builds a tuple form.
 */
#include "vrel/core/num/int_convert.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"

namespace vrel::num {
Str TryFromIntError::description() const noexcept { return "out of range integral type conversion attempted"; }
}  // namespace vrel::num

namespace vrel::fmt {
Result Display<num::TryFromIntError>::fmt(const num::TryFromIntError& e, Formatter& f) {
  return f.pad(e.description());
}
Result Debug<num::TryFromIntError>::fmt(const num::TryFromIntError&, Formatter& f) {
  // The unit value stands as the tuple's one field, which yields the inner parentheses.
  return f.debug_tuple("TryFromIntError").field(Unit{}).finish();
}
}  // namespace vrel::fmt
