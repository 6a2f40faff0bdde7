/*
 * Writes a Shutdown value as its member name; the value must be one of the three members, since
 * any other is undefined behaviour.
 */
#include "vrel/system/net/shutdown.h"

#include "vrel/core/fmt/formatter.h"

namespace vrel {
fmt::Result fmt::Debug<net::Shutdown>::fmt(const net::Shutdown& s, fmt::Formatter& f) {
  switch (s) {
    case net::Shutdown::Read: return f.write_str("Read");
    case net::Shutdown::Write: return f.write_str("Write");
    case net::Shutdown::Both: return f.write_str("Both");
  }
  __builtin_unreachable();
}
}  // namespace vrel
