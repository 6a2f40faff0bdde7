// `bool` from text, and its error `ParseBoolError`.
//
//   vrel::Str("true").parse<bool>();   // Ok(true)
//   vrel::Str("True").parse<bool>();   // Err(ParseBoolError { _priv: () })
//
// Exactly "true" and "false" are accepted: no other capitalisation, no surrounding space. The
// error renders "provided string was not `true` or `false`"; its `description()` is the shorter
// "failed to parse bool".
#pragma once

#include "vrel/core/fmt/primitives.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/str/from_str.h"
#include "vrel/core/str/str.h"

namespace vrel::num {

// Empty: the text was neither "true" nor "false".
class ParseBoolError {
 public:
  constexpr ParseBoolError() noexcept = default;
  VREL_API Str description() const noexcept;
  constexpr bool operator==(const ParseBoolError&) const noexcept = default;
};

}  // namespace vrel::num

namespace vrel {
template <>
struct FromStr<bool> {
  using Err = num::ParseBoolError;
  static Result<bool, num::ParseBoolError> from_str(Str s) noexcept {
    if (s == Str("true")) return Ok(true);
    if (s == Str("false")) return Ok(false);
    return vrel::Err(num::ParseBoolError());
  }
};
}  // namespace vrel

namespace vrel::fmt {
template <>
struct Display<num::ParseBoolError> {
  VREL_API static Result fmt(const num::ParseBoolError& e, Formatter& f);
};
template <>
struct Debug<num::ParseBoolError> {
  VREL_API static Result fmt(const num::ParseBoolError& e, Formatter& f);
};
}  // namespace vrel::fmt
