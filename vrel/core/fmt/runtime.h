// Run-time format strings: a format text known only when the program runs (a translated
// message, a template from a file) rendered with a list of arguments.
//
//   vrel::fmt::write_runtime(sink, text, name, count);          // text = "{} has {:>4} items"
//   vrel::Result<vrel::String, vrel::fmt::RuntimeFormatError> s = vrel::format_runtime(text, name, count);
//
// The grammar is the one of the compile-time front ("vrel/core/fmt/front.h"), and the text is
// parsed into the same `Arguments` requests the engine renders (a long string becomes several,
// one after the other). Everything the compile-time front rejects at build time comes back here
// as a `RuntimeFormatError`, before anything is written: a malformed string, an argument that
// is referenced but not given, one that is given but never used, an argument whose type lacks
// the requested interface, a width or precision argument that is not an unsigned integer. A
// failure of the sink or of a formatting function ends the call with the kind `Write` (what was
// written stays written). Arguments are taken by reference for the duration of the call; pass
// text as `Str` (a character array is not an argument here). At most `MAX_RUNTIME_ARGS`
// arguments.
#pragma once

#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/float.h"  // (the built-in types must be complete here: an argument
#include "vrel/core/fmt/num.h"    // records which interfaces its type has when it is captured)
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/fmt/write.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

#include <type_traits>

namespace vrel::fmt {

inline constexpr usize MAX_RUNTIME_ARGS = 256;

// What a run-time argument can be formatted as: one formatting function per interface, in the
// order Display, Debug, LowerHex, UpperHex, Octal, Binary, LowerExp, UpperExp, Pointer (null
// where the type has none), and the reading of an unsigned integer as a width or precision
// (null for every other type).
struct RuntimeFns {
  FmtFn by_trait[9];
  usize (*count)(const void*);
};

namespace runtime_internal {
template <class T>
inline constexpr bool IS_UNSIGNED_COUNT =
    std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char32_t> &&
    !std::is_same_v<T, char16_t> && !std::is_same_v<T, char8_t>;

template <template <class> class Trait, class T>
constexpr FmtFn fn_or_null() {
  if constexpr (Implements<Trait, T>) return &erased<Trait, T>;
  else return nullptr;
}
template <class T>
usize read_count(const void* v) {
  return static_cast<usize>(*static_cast<const T*>(v));
}
template <class T>
constexpr usize (*count_reader())(const void*) {
  if constexpr (IS_UNSIGNED_COUNT<T>) return &read_count<T>;
  else return nullptr;
}
template <class T>
inline constexpr RuntimeFns FNS = {
    {fn_or_null<Display, T>(), fn_or_null<Debug, T>(), fn_or_null<LowerHex, T>(), fn_or_null<UpperHex, T>(),
     fn_or_null<Octal, T>(), fn_or_null<Binary, T>(), fn_or_null<LowerExp, T>(), fn_or_null<UpperExp, T>(),
     fn_or_null<Pointer, T>()},
    count_reader<T>()};
}  // namespace runtime_internal

// One argument: the value and what it can be formatted as.
struct RuntimeArg {
  const void* value;
  const RuntimeFns* fns;

  template <class T>
    requires(!std::is_array_v<T>)
  static RuntimeArg of(const T& v) noexcept {
    return RuntimeArg{&v, &runtime_internal::FNS<T>};
  }
};

class RuntimeFormatError {
 public:
  // Encoding: one byte of kind, and a word: the byte offset in the format string where the
  // problem is (for `UnusedArgument` the argument's index; 0 for `TooManyArguments` and `Write`).
  enum class Kind : u8 {
    UnmatchedClose,    // a `}` that closes nothing
    Unterminated,      // a `{` whose placeholder the string never closes
    UnknownTrait,      // a format type other than ?, x?, X?, x, X, o, b, e, E, p
    BadSpec,           // anything else out of place in the options (or a number too large)
    NamedArgument,     // an argument or count named instead of numbered
    MissingPrecision,  // `.` without a count or `*`
    BadFill,           // `{` or `}` as the fill character
    MissingArgument,   // a reference to an argument that was not given
    UnusedArgument,    // an argument that no placeholder uses
    NotImplemented,    // the argument's type lacks the requested interface
    CountNotUnsigned,  // a width or precision argument that is not an unsigned integer
    TooManyArguments,  // more than MAX_RUNTIME_ARGS arguments
    Write,             // the sink or a formatting function failed
  };

  constexpr RuntimeFormatError(Kind kind, usize position) noexcept : position_(position), kind_(kind) {}
  constexpr Kind kind() const noexcept { return kind_; }
  constexpr usize position() const noexcept { return position_; }
  // The fixed text of the kind.
  VREL_API Str description() const noexcept;
  constexpr bool operator==(const RuntimeFormatError&) const noexcept = default;

 private:
  usize position_;
  Kind kind_;
};

// Renders `format` with `args` into `out`. Nothing is written unless the whole string and its
// arguments check out.
VREL_API vrel::Result<Unit, RuntimeFormatError> write_runtime(Write& out, Str format, Slice<RuntimeArg> args);

template <class... A>
vrel::Result<Unit, RuntimeFormatError> write_runtime(Write& out, Str format, const A&... a) {
  const RuntimeArg list[sizeof...(A) > 0 ? sizeof...(A) : 1] = {RuntimeArg::of(a)...};
  return write_runtime(out, format, Slice<RuntimeArg>(list, sizeof...(A)));
}
// The same into a value that stands for a sink (`SinkOf`), such as a `String`.
template <HasSink W, class... A>
vrel::Result<Unit, RuntimeFormatError> write_runtime(W& out, Str format, const A&... a) {
  typename SinkOf<W>::Type sink(out);
  return write_runtime(static_cast<Write&>(sink), format, a...);
}

}  // namespace vrel::fmt

namespace vrel {
// Display: the description, then where ("invalid format string: unmatched `}` found at byte 3",
// "argument 2 never used"); Debug: RuntimeFormatError { kind: UnmatchedClose, position: 3 }.
template <>
struct fmt::Display<fmt::RuntimeFormatError> {
  VREL_API static fmt::Result fmt(const fmt::RuntimeFormatError& e, fmt::Formatter& f);
};
template <>
struct fmt::Debug<fmt::RuntimeFormatError> {
  VREL_API static fmt::Result fmt(const fmt::RuntimeFormatError& e, fmt::Formatter& f);
};
template <>
struct fmt::Debug<fmt::RuntimeFormatError::Kind> {
  VREL_API static fmt::Result fmt(const fmt::RuntimeFormatError::Kind& k, fmt::Formatter& f);
};
}  // namespace vrel
