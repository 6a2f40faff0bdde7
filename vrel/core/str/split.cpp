/*
 * Prints the non-template split iterators for debugging by handing each one's inner iterator to a
 * formatter builder, which shows the current split state without taking a piece.
 */
#include "vrel/core/str/split.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"

namespace vrel {

fmt::Result fmt::Debug<str::Lines>::fmt(const str::Lines& l, fmt::Formatter& f) {
  return f.debug_tuple("Lines").field(l.inner()).finish();
}

fmt::Result fmt::Debug<str::SplitWhitespace>::fmt(const str::SplitWhitespace& s, fmt::Formatter& f) {
  // Gives SplitWhitespace { inner: Split(SplitInternal { .. }) }.
  return f.debug_struct("SplitWhitespace").field("inner", s.inner()).finish();
}

fmt::Result fmt::Debug<str::LinesAny>::fmt(const str::LinesAny& l, fmt::Formatter& f) {
  // The field is a Lines, so its own formatter above runs too:
  // LinesAny(Lines(SplitTerminator(SplitInternal { .. }))).
  return f.debug_tuple("LinesAny").field(l.inner()).finish();
}

fmt::Result fmt::Debug<str::SplitAsciiWhitespace>::fmt(const str::SplitAsciiWhitespace& s, fmt::Formatter& f) {
  return f.debug_struct("SplitAsciiWhitespace").field("inner", s.inner()).finish();
}

}  // namespace vrel
