/*
 * Renders an `Instant` for debugging by handing the platform reading's `t` to the struct builder.
 */
#include "vrel/system/time/instant.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"

namespace vrel::fmt {

Result Debug<time::Instant>::fmt(const time::Instant& i, Formatter& f) {
  return f.debug_struct("Instant").field("t", i.as_inner().t).finish();
}

}  // namespace vrel::fmt
