#include "vrel/core/time/duration.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

namespace vrel::time {
namespace {

// Writes `integer_part`, then the fraction `fractional_part / (10 * divisor)` as decimal digits
// (`divisor` is the place value of the first digit), then `unit`.
fmt::Result fmt_decimal(fmt::Formatter& f, u64 integer_part, u32 fractional_part, u32 divisor, Str unit) {
  // At most nine digits carry information: the fraction is a count of nanoseconds.
  char buf[9] = {'0', '0', '0', '0', '0', '0', '0', '0', '0'};
  Option<usize> precision = f.precision();
  usize limit = precision && *precision < sizeof(buf) ? *precision : sizeof(buf);

  usize pos = 0;
  while (fractional_part > 0 && pos < limit) {
    buf[pos] = static_cast<char>('0' + fractional_part / divisor);
    fractional_part %= divisor;
    divisor /= 10;
    ++pos;
  }

  // Digits were cut by the precision: round the rest half up. The carry can run through every
  // digit into the integer part, which may then gain a digit (999.96ms at .1 is "1000.0ms")
  // and, for the largest span at precision 0, pass the range of u64: hence u128.
  u128 integer = integer_part;
  if (fractional_part > 0 && fractional_part >= divisor * 5) {
    bool carry = true;
    usize rev = pos;
    while (carry && rev > 0) {
      --rev;
      if (buf[rev] < '9') {
        ++buf[rev];
        carry = false;
      } else {
        buf[rev] = '0';
      }
    }
    if (carry) integer += 1;
  }

  usize end = precision ? (*precision < sizeof(buf) ? *precision : sizeof(buf)) : pos;
  // Nested requests with their own options: the caller's width and fill never apply.
  fmt::Result r = end == 0 ? fmt::write<"{}">(f.sink(), integer)
                           : fmt::write<"{}.{:0<2$}">(f.sink(), integer, Str::from_raw_parts(buf, end),
                                                      precision ? *precision : pos);
  VREL_TRY(r);
  return f.write_str(unit);
}

}  // namespace
}  // namespace vrel::time

namespace vrel::fmt {

Result Debug<time::Duration>::fmt(const time::Duration& d, Formatter& f) {
  using namespace time;
  if (f.sign_plus()) VREL_TRY(f.write_str("+"));
  u64 secs = d.as_secs();
  u32 nanos = d.subsec_nanos();
  if (secs > 0) return fmt_decimal(f, secs, nanos, NANOS_PER_SEC / 10, "s");
  if (nanos >= NANOS_PER_MILLI)
    return fmt_decimal(f, nanos / NANOS_PER_MILLI, nanos % NANOS_PER_MILLI, NANOS_PER_MILLI / 10, "ms");
  if (nanos >= NANOS_PER_MICRO)
    return fmt_decimal(f, nanos / NANOS_PER_MICRO, nanos % NANOS_PER_MICRO, NANOS_PER_MICRO / 10, "\u00B5s");
  return fmt_decimal(f, nanos, 0, 1, "ns");
}

}  // namespace vrel::fmt
