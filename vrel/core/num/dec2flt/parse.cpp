/*
 * Scans a decimal literal once from left to right, and formats the resulting types for debugging.
 * parse_decimal measures the integral and fractional runs with digit_run and hands whatever
 * follows an e or E to parse_exp, which must use up the text. Malformed text comes back as an
 * Invalid result. The unchecked reads and slices rely on the emptiness tests and run lengths
 * before them.
 */
#include "vrel/core/num/dec2flt/parse.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/num.h"

namespace vrel::num::dec2flt::parse {

namespace {

// The cast back to u8 wraps bytes below '0' to 208 or more, so one comparison covers both ends of
// the range.
constexpr bool is_digit(u8 c) noexcept { return static_cast<u8>(c - '0') < 10; }

// The longest run of digits at the front of s.
usize digit_run(Slice<u8> s) noexcept {
  usize i = 0;
  while (i < s.len() && is_digit(s.get_unchecked(i))) ++i;
  return i;
}

}  // namespace

ParseResult parse_decimal(Slice<u8> s) noexcept {
  using K = ParseResult::Kind;
  if (s.is_empty()) return ParseResult::of(K::Invalid);
  const usize n = digit_run(s);
  Slice<u8> integral = s.slice_unchecked(0, n);
  Slice<u8> rest = s.slice_unchecked(n, s.len());
  if (rest.is_empty()) return ParseResult::valid({integral, {}, 0});
  const u8 c = rest.get_unchecked(0);
  if (c == 'e' || c == 'E') {
    if (integral.is_empty()) return ParseResult::of(K::Invalid);
    return parse_exp(integral, {}, rest.slice_unchecked(1, rest.len()));
  }
  if (c != '.') return ParseResult::of(K::Invalid);
  rest = rest.slice_unchecked(1, rest.len());
  const usize m = digit_run(rest);
  Slice<u8> fractional = rest.slice_unchecked(0, m);
  rest = rest.slice_unchecked(m, rest.len());
  // One side may be empty, so "5." and ".5" pass, but "." and ".e5" have no digit at all.
  if (integral.is_empty() && fractional.is_empty()) return ParseResult::of(K::Invalid);
  if (rest.is_empty()) return ParseResult::valid({integral, fractional, 0});
  const u8 d = rest.get_unchecked(0);
  if (d == 'e' || d == 'E') return parse_exp(integral, fractional, rest.slice_unchecked(1, rest.len()));
  return ParseResult::of(K::Invalid);
}

ParseResult parse_exp(Slice<u8> integral, Slice<u8> fractional, Slice<u8> rest) noexcept {
  using K = ParseResult::Kind;
  bool negative = false;
  if (!rest.is_empty() && (rest.get_unchecked(0) == '+' || rest.get_unchecked(0) == '-')) {
    negative = rest.get_unchecked(0) == '-';
    rest = rest.slice_unchecked(1, rest.len());
  }
  const usize n = digit_run(rest);
  // Rejects "1e" and "1e+", which have no exponent digits, and "1e5x", which has text left over.
  if (n == 0 || n != rest.len()) return ParseResult::of(K::Invalid);
  // Leading zeros must not count towards the digit limit below: "1e0000000000000000000005" is
  // still exponent 5.
  usize i = 0;
  while (i < n && rest.get_unchecked(i) == '0') ++i;
  // 18 significant digits are at least 10^17: no mantissa that fits in memory can bring such
  // a power back into range, so the exponent alone decides.
  if (n - i >= 18) return ParseResult::of(negative ? K::ShortcutToZero : K::ShortcutToInf);
  // At most 17 digits remain, so e stays below 10^17 and neither the loop nor the negation can
  // overflow i64.
  i64 e = 0;
  for (; i < n; ++i) e = e * 10 + (rest.get_unchecked(i) - '0');
  return ParseResult::valid({integral, fractional, negative ? -e : e});
}

}  // namespace vrel::num::dec2flt::parse

using namespace vrel;
using namespace vrel::num::dec2flt::parse;

fmt::Result fmt::Debug<Sign>::fmt(const Sign& s, fmt::Formatter& f) {
  return f.write_str(s == Sign::Positive ? Str("Positive") : Str("Negative"));
}

namespace {
// Type-erased callback for field_erased; v must point to a Slice<u8>.
fmt::Result debug_bytes(const void* v, fmt::Formatter& f) {
  return f.debug_list().entries(*static_cast<const Slice<u8>*>(v)).finish();
}
}  // namespace

fmt::Result fmt::Debug<Decimal>::fmt(const Decimal& d, fmt::Formatter& f) {
  return f.debug_struct("Decimal")
      .field_erased("integral", &d.integral, debug_bytes)
      .field_erased("fractional", &d.fractional, debug_bytes)
      .field("exp", d.exp)
      .finish();
}

fmt::Result fmt::Debug<ParseResult>::fmt(const ParseResult& r, fmt::Formatter& f) {
  switch (r.kind) {
    case ParseResult::Kind::Valid:
      return f.debug_tuple("Valid").field(r.decimal).finish();
    case ParseResult::Kind::ShortcutToInf:
      return f.write_str("ShortcutToInf");
    case ParseResult::Kind::ShortcutToZero:
      return f.write_str("ShortcutToZero");
    case ParseResult::Kind::Invalid:
      return f.write_str("Invalid");
  }
  // Reached only if kind holds none of the four enumerators; nothing is written then.
  return Ok();
}
