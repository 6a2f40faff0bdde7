/*
 * Formats wall-clock times and their errors, reading seconds and nanoseconds through `as_inner`
 * and passing the formatter's result back.
 */
#include "vrel/system/time/system_time.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"

namespace vrel::fmt {

Result Debug<time::SystemTime>::fmt(const time::SystemTime& t, Formatter& f) {
  const sys::unix::time::Timespec& ts = t.as_inner().t;
  return f.debug_struct("SystemTime").field("tv_sec", ts.tv_sec).field("tv_nsec", ts.tv_nsec).finish();
}

// Leaves out the distance the error carries, which `Debug` below prints; the wording also differs
// from `description()`.
Result Display<time::SystemTimeError>::fmt(const time::SystemTimeError&, Formatter& f) {
  return f.write_str("second time provided was later than self");
}

Result Debug<time::SystemTimeError>::fmt(const time::SystemTimeError& e, Formatter& f) {
  return f.debug_tuple("SystemTimeError").field(e.duration()).finish();
}

}  // namespace vrel::fmt
