/*
 * Supplies the default position query, built on the implementer's own `seek`, and the debug text
 * of a seek target.
 */
#include "vrel/system/io/seek.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/panicking.h"

namespace vrel::io {

Seek::~Seek() noexcept(false) {}

// Moving by 0 from the current position changes nothing but still returns the position; an error
// from `seek` is passed on.
Result<u64> Seek::stream_position() { return seek(SeekFrom::current(0)); }

}  // namespace vrel::io

namespace vrel {

fmt::Result fmt::Debug<io::SeekFrom>::fmt(const io::SeekFrom& s, fmt::Formatter& f) {
  // The kind decides how the stored 64 bits are read: unsigned for Start, signed otherwise, so
  // end(-2) shows -2 and not 18446744073709551614.
  switch (s.kind()) {
    case io::SeekFrom::Kind::Start: {
      u64 n = s.start_offset();
      return f.debug_tuple("Start").field(n).finish();
    }
    case io::SeekFrom::Kind::End: {
      i64 n = s.offset();
      return f.debug_tuple("End").field(n).finish();
    }
    case io::SeekFrom::Kind::Current: {
      i64 n = s.offset();
      return f.debug_tuple("Current").field(n).finish();
    }
  }
  // Each kind returns above; a new one needs its own case, since reaching this is undefined
  // behaviour.
  __builtin_unreachable();
}

}  // namespace vrel
