// `Debug` of a pair of values: the tuple form "(first, second)".
//
//   vrel::fmt::write<"{:?}">(sink, std::pair<int, vrel::Str>(1, "a"));   // (1, "a")
//
// What a result holding two values (an accepted stream and its peer, a count and a sender)
// shows when it is unwrapped or printed; under `{:#?}` each element takes its own line.
#pragma once

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"

#include <utility>

namespace vrel::fmt {

template <class A, class B>
  requires Implements<Debug, A> && Implements<Debug, B>
struct Debug<std::pair<A, B>> {
  static Result fmt(const std::pair<A, B>& p, Formatter& f) {
    return f.debug_tuple("").field(p.first).field(p.second).finish();
  }
};

}  // namespace vrel::fmt
