/*
 * Formats a finished child's result, sending both captured buffers through a private wrapper that
 * picks text or a byte list.
 */
#include "vrel/system/process/output.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/str/validations.h"

namespace vrel {

namespace {
// A buffer as text when it is UTF-8, else as its bytes.
struct Bytes {
  Slice<u8> b;
};
}  // namespace

template <>
struct fmt::Debug<Bytes> {
  static fmt::Result fmt(const Bytes& v, fmt::Formatter& f) {
    // The unchecked conversion relies on `from_utf8` having just accepted the same bytes; a single
    // 0xFF anywhere sends the whole buffer to the list form.
    if (str::from_utf8(v.b).is_ok()) return fmt::Debug<Str>::fmt(Str::from_utf8_unchecked(v.b.data(), v.b.len()), f);
    return fmt::Debug<Slice<u8>>::fmt(v.b, f);
  }
};

fmt::Result fmt::Debug<process::Output>::fmt(const process::Output& o, fmt::Formatter& f) {
  return f.debug_struct("Output")
      .field("status", o.status)
      .field("stdout", Bytes{o.stdout.as_slice()})
      .field("stderr", Bytes{o.stderr.as_slice()})
      .finish();
}

}  // namespace vrel
