// `ParseIntError` and `IntErrorKind`: why a text did not parse as an integer.
//
//   auto r = vrel::num::from_str_radix<vrel::u8>("256", 10);
//   r.unwrap_err().kind() == vrel::num::IntErrorKind::PosOverflow;   // "number too large to fit in target type"
//
// `Display` pads the kind's fixed text; `description()` returns the same text, for wrapping in
// an error value of the system layer; `Debug` reads ParseIntError { kind: PosOverflow }.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::num {

// One byte, values fixed: 0 Empty, 1 InvalidDigit, 2 PosOverflow, 3 NegOverflow, 4 Zero.
enum class IntErrorKind : u8 {
  Empty = 0,         // the text is empty
  InvalidDigit = 1,  // a byte that is not a digit of the radix (a lone sign counts as one)
  PosOverflow = 2,   // above the type's maximum
  NegOverflow = 3,   // below the type's minimum
  Zero = 4,          // 0 for a non-zero type
};

class ParseIntError {
 public:
  constexpr explicit ParseIntError(IntErrorKind kind) noexcept : kind_(kind) {}

  constexpr IntErrorKind kind() const noexcept { return kind_; }
  // The fixed text of the kind.
  VREL_API Str description() const noexcept;

  constexpr bool operator==(const ParseIntError&) const noexcept = default;

 private:
  IntErrorKind kind_;
};

static_assert(sizeof(ParseIntError) == 1);

}  // namespace vrel::num

namespace vrel::fmt {
template <>
struct Display<num::ParseIntError> {
  VREL_API static Result fmt(const num::ParseIntError& e, Formatter& f);
};
template <>
struct Debug<num::ParseIntError> {
  VREL_API static Result fmt(const num::ParseIntError& e, Formatter& f);
};
// The bare name of the kind ("Empty", "InvalidDigit", ...).
template <>
struct Debug<num::IntErrorKind> {
  VREL_API static Result fmt(const num::IntErrorKind& k, Formatter& f);
};
}  // namespace vrel::fmt
