// Formatting into a new `String`: `vrel::format<"...">(args...)`, the engine entry
// `fmt::format(request)`, `format_to` (append to an existing string) and `to_string`.
//
//   vrel::String s = vrel::format<"{} has {} items">(name, n);
//   vrel::format_to<", and {:>4}">(s, rest);
//   vrel::format_runtime(translated, name, n);     // a Result: the text may be malformed
//
// The new string starts with exactly the capacity the request's `capacity_hint` suggests and
// grows by the shared amortized policy. Writing into a string never fails, so a failed run
// means a formatting function reported an error on its own: that panics with "a formatting
// trait implementation returned an error: Error".
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/runtime.h"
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

// A run-time format string rendered into a new string, or the error that rejects the string
// or its arguments ("vrel/core/fmt/runtime.h"); nothing is allocated then.
VREL_API Result<String, fmt::RuntimeFormatError> format_runtime(Str format, Slice<fmt::RuntimeArg> args);
template <class... A>
Result<String, fmt::RuntimeFormatError> format_runtime(Str format, const A&... a) {
  const fmt::RuntimeArg list[sizeof...(A) > 0 ? sizeof...(A) : 1] = {fmt::RuntimeArg::of(a)...};
  return format_runtime(format, Slice<fmt::RuntimeArg>(list, sizeof...(A)));
}

// The `Display` rendering of `v`.
template <class T>
  requires fmt::Implements<fmt::Display, T>
String to_string(const T& v) {
  return format<"{}">(v);
}

}  // namespace vrel
