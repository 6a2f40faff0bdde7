/*
 * Turns integer parse errors into text. The kind held by the error selects a fixed sentence in
 * description(), which Display passes on, while Debug shows the kind's bare name inside a struct
 * form.
 */
#include "vrel/core/num/int_error.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/panicking.h"

namespace vrel::num {

Str ParseIntError::description() const noexcept {
  switch (kind_) {
    case IntErrorKind::Empty:
      return "cannot parse integer from empty string";
    case IntErrorKind::InvalidDigit:
      return "invalid digit found in string";
    case IntErrorKind::PosOverflow:
      return "number too large to fit in target type";
    case IntErrorKind::NegOverflow:
      return "number too small to fit in target type";
    case IntErrorKind::Zero:
      return "number would be zero for non-zero type";
  }
  // The switch has no default, so a new kind needs its own case here and in the Debug switch
  // below; otherwise it would run into this point.
  VREL_UNREACHABLE();
}

}  // namespace vrel::num

namespace vrel::fmt {

Result Display<num::ParseIntError>::fmt(const num::ParseIntError& e, Formatter& f) { return f.pad(e.description()); }

// The field's value is rendered by the IntErrorKind formatter below, so an empty input shows its
// kind as Empty, not as a sentence.
Result Debug<num::ParseIntError>::fmt(const num::ParseIntError& e, Formatter& f) {
  const num::IntErrorKind kind = e.kind();
  return f.debug_struct("ParseIntError").field("kind", kind).finish();
}

Result Debug<num::IntErrorKind>::fmt(const num::IntErrorKind& k, Formatter& f) {
  switch (k) {
    case num::IntErrorKind::Empty:
      return f.write_str("Empty");
    case num::IntErrorKind::InvalidDigit:
      return f.write_str("InvalidDigit");
    case num::IntErrorKind::PosOverflow:
      return f.write_str("PosOverflow");
    case num::IntErrorKind::NegOverflow:
      return f.write_str("NegOverflow");
    case num::IntErrorKind::Zero:
      return f.write_str("Zero");
  }
  VREL_UNREACHABLE();
}

}  // namespace vrel::fmt
