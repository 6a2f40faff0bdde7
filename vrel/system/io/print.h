// The print front: formatted text to standard output and standard error, with the format
// string checked and compiled at build time as for `format`.
//
//   vrel::println<"{} of {} done">(n, total);      // one line on standard output
//   auto v = VREL_DBG(parse(text));                // "[file:line:column] parse(text) = …" to stderr
//
// `print` and `println` (which adds a newline) write to standard output, `eprint` and
// `eprintln` to standard error, each in one locked call, so the text of one call is never
// interleaved with other threads' output. Standard output is line-buffered (see
// "vrel/system/io/stdio.h"). A thread with an output capture writes into it instead. A failed
// write panics with "failed printing to stdout: " (or "stderr: ") and the error; a closed
// descriptor is not a failure.
//
// `VREL_DBG(expr)` writes the caller's position, the expression's text and the value's pretty
// `Debug` form to standard error and gives the value back: an lvalue as the same reference,
// anything else moved into the result.
#pragma once

#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/io/stdio.h"

#include <utility>

namespace vrel {

namespace io::io_internal {

// The format string with a newline added at its end.
template <usize N>
consteval fmt::FormatString<N + 1> with_newline(const fmt::FormatString<N>& s) {
  char text[N + 1] = {};
  for (usize i = 0; i + 1 < N; ++i) text[i] = s.text[i];
  text[N - 1] = '\n';
  text[N] = '\0';
  return fmt::FormatString<N + 1>(text);
}

inline constexpr auto PRINT = [](const fmt::Arguments& args) { io::_print(args); };
inline constexpr auto EPRINT = [](const fmt::Arguments& args) { io::_eprint(args); };

template <class T>
T dbg(const Location& loc, Str text, T&& value) {
  fmt::with_args<"[{}:{}:{}] {} = {:#?}\n">(EPRINT, loc.file(), loc.line(), loc.column(), text, value);
  return std::forward<T>(value);
}

}  // namespace io::io_internal

template <fmt::FormatString S, class... A>
VREL_INLINE void print(const A&... a) {
  fmt::with_args<S>(io::io_internal::PRINT, a...);
}

template <fmt::FormatString S = "", class... A>
VREL_INLINE void println(const A&... a) {
  fmt::with_args<io::io_internal::with_newline(S)>(io::io_internal::PRINT, a...);
}

template <fmt::FormatString S, class... A>
VREL_INLINE void eprint(const A&... a) {
  fmt::with_args<S>(io::io_internal::EPRINT, a...);
}

template <fmt::FormatString S = "", class... A>
VREL_INLINE void eprintln(const A&... a) {
  fmt::with_args<io::io_internal::with_newline(S)>(io::io_internal::EPRINT, a...);
}

}  // namespace vrel

// Shows `expr` with its position and text on standard error, and gives its value back.
#define VREL_DBG(expr) ::vrel::io::io_internal::dbg(::vrel::Location{}, #expr, (expr))
