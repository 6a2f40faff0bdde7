// Formatting into a new `String`: `vrel::format<"...">(args...)`, the engine entry
// `fmt::format(request)`, `format_to` (append to an existing string) and `to_string`.
//
//   vrel::String s = vrel::format<"{} has {} items">(name, n);
//   vrel::format_to<", and {:>4}">(s, rest);
//
// The new string starts with exactly the capacity the request's `capacity_hint` suggests and
// grows by the shared amortized policy. Writing into a string never fails, so a failed run
// means a formatting function reported an error on its own: that panics with "a formatting
// trait implementation returned an error: Error".
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel {

namespace fmt {
// Renders `args` into a new string.
VREL_API String format(const Arguments& args);
// Appends the rendering of `args` to `out`.
VREL_API void format_into(String& out, const Arguments& args);
}  // namespace fmt

template <fmt::FormatString S, class... A>
String format(const A&... a) {
  return fmt::with_args<S>([](const fmt::Arguments& args) { return fmt::format(args); }, a...);
}

template <fmt::FormatString S, class... A>
void format_to(String& out, const A&... a) {
  fmt::with_args<S>([&out](const fmt::Arguments& args) { fmt::format_into(out, args); }, a...);
}

// The `Display` rendering of `v`.
template <class T>
  requires fmt::Implements<fmt::Display, T>
String to_string(const T& v) {
  return format<"{}">(v);
}

}  // namespace vrel
