/*
 * Writes the address parse error as user text or debug text, both from constants.
 */
#include "vrel/system/net/addr_parse_error.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"

namespace vrel {
fmt::Result fmt::Display<net::AddrParseError>::fmt(const net::AddrParseError& e, fmt::Formatter& f) {
  return f.pad(e.description());
}
fmt::Result fmt::Debug<net::AddrParseError>::fmt(const net::AddrParseError&, fmt::Formatter& f) {
  // The unit value prints as the inner parentheses, since the error has no field.
  return f.debug_tuple("AddrParseError").field(Unit{}).finish();
}
}  // namespace vrel
