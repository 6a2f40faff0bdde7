/*
 * Prints the credentials as a struct; `pid` is printed as an Option, so a missing one still shows.
 */
#include "vrel/system/net/unix/ucred.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"

namespace vrel {
fmt::Result fmt::Debug<net::unix::UCred>::fmt(const net::unix::UCred& c, fmt::Formatter& f) {
  return f.debug_struct("UCred").field("uid", c.uid).field("gid", c.gid).field("pid", c.pid).finish();
}
}  // namespace vrel
