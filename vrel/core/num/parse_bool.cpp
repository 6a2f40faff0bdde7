/*
 * Gives the error for text that is not a `bool` its three printed forms, each a constant, since
 * `ParseBoolError` carries no data and the rejected text is not kept.
 */
#include "vrel/core/num/parse_bool.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"

namespace vrel::num {
Str ParseBoolError::description() const noexcept { return "failed to parse bool"; }
}  // namespace vrel::num

namespace vrel::fmt {
Result Display<num::ParseBoolError>::fmt(const num::ParseBoolError&, Formatter& f) {
  return f.pad("provided string was not `true` or `false`");
}
Result Debug<num::ParseBoolError>::fmt(const num::ParseBoolError&, Formatter& f) {
  return f.debug_struct("ParseBoolError").field("_priv", Unit{}).finish();
}
}  // namespace vrel::fmt
