/*
 * Keeps the panics for radixes above 36 out of line, so the constexpr digit functions only contain
 * a call.
 */
#include "vrel/core/char/digit.h"

#include "vrel/core/panicking.h"

namespace vrel::char_::char_internal {
void to_digit_radix_too_high(const Location& loc) { panicking::panic("to_digit: radix is too high (maximum 36)", loc); }
void from_digit_radix_too_high(const Location& loc) {
  panicking::panic("from_digit: radix is too high (maximum 36)", loc);
}
}  // namespace vrel::char_::char_internal
