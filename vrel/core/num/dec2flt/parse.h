// The decimal literal grammar: splitting sign-less text into its digit runs and exponent.
//
//   parse_decimal("12.5e-3")   // Valid: integral "12", fractional "5", exp -3
//   parse_decimal("1e100000000000000000")   // ShortcutToInf: the exponent alone decides
//
// Accepted: digits, an optional point with optional digits after it, at least one digit in
// all, then optionally e or E, an optional sign and at least one digit. Nothing else (no
// whitespace, underscores, hexadecimal or words). The views point into the input.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

namespace vrel::num::dec2flt::parse {

enum class Sign : u8 { Positive = 0, Negative = 1 };

// integral.fractional * 10^exp.
struct Decimal {
  Slice<u8> integral;
  Slice<u8> fractional;
  i64 exp;

  bool operator==(const Decimal& o) const noexcept {
    return integral == o.integral && fractional == o.fractional && exp == o.exp;
  }
};

// Tag values are fixed: 0 Valid (with `decimal`), 1 ShortcutToInf, 2 ShortcutToZero, 3 Invalid.
struct ParseResult {
  enum class Kind : u8 { Valid = 0, ShortcutToInf = 1, ShortcutToZero = 2, Invalid = 3 };
  Kind kind;
  Decimal decimal;  // meaningful only for Valid

  static ParseResult valid(Decimal d) noexcept { return {Kind::Valid, d}; }
  static ParseResult of(Kind k) noexcept { return {k, Decimal{{}, {}, 0}}; }
  bool operator==(const ParseResult& o) const noexcept {
    return kind == o.kind && (kind != Kind::Valid || decimal == o.decimal);
  }
};

VREL_API ParseResult parse_decimal(Slice<u8> s) noexcept;
// The exponent step: `rest` is what follows the e or E.
VREL_API ParseResult parse_exp(Slice<u8> integral, Slice<u8> fractional, Slice<u8> rest) noexcept;

}  // namespace vrel::num::dec2flt::parse

template <>
struct vrel::fmt::Debug<vrel::num::dec2flt::parse::Sign> {
  VREL_API static fmt::Result fmt(const num::dec2flt::parse::Sign& s, fmt::Formatter& f);
};
template <>
struct vrel::fmt::Debug<vrel::num::dec2flt::parse::Decimal> {
  VREL_API static fmt::Result fmt(const num::dec2flt::parse::Decimal& d, fmt::Formatter& f);
};
template <>
struct vrel::fmt::Debug<vrel::num::dec2flt::parse::ParseResult> {
  VREL_API static fmt::Result fmt(const num::dec2flt::parse::ParseResult& r, fmt::Formatter& f);
};
