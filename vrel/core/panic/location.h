// `Location`: a source position (file, line, column) as reported in panic messages.
//
//   void checked_get(usize i, vrel::Location loc = {});   // `loc` is the caller's position
//   vrel::Location::caller();                              // the position of this very call
//
// Every operation that panics on misuse takes a trailing `Location loc = {}` parameter: the
// defaulted constructor records the position of the call that supplied the default, which is
// how callers pass their own position as a hidden argument. The file view points at the
// compiler's static file-name string, so a `Location` may be copied freely.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#if !defined(__clang__)
#include <source_location>
#endif

namespace vrel {

class Str;

class Location {
 public:
  // Evaluated at compile time, so that a defaulted `loc` costs the caller only constant stores.
#if defined(__clang__)
  consteval Location(const char* file = __builtin_FILE(), u32 line = __builtin_LINE(),
                     u32 col = __builtin_COLUMN()) noexcept
      : file_(file), file_len_(__builtin_strlen(file)), line_(line), col_(col) {}
#else
  consteval Location(std::source_location s = std::source_location::current()) noexcept
      : file_(s.file_name()), file_len_(__builtin_strlen(s.file_name())), line_(s.line()), col_(s.column()) {}
#endif

  static constexpr Location internal_constructor(Str file, u32 line, u32 col) noexcept;
  // The position of the expression that calls `caller()`.
  static consteval Location caller(Location here) noexcept;

  constexpr Str file() const noexcept;
  constexpr u32 line() const noexcept { return line_; }
  constexpr u32 column() const noexcept { return col_; }

  constexpr bool operator==(const Location& o) const noexcept;

 private:
  struct Raw {};
  constexpr Location(Raw, const char* file, usize len, u32 line, u32 col) noexcept
      : file_(file), file_len_(len), line_(line), col_(col) {}

  // The file as a text view (pointer, length), kept as two words so that this header does not
  // need the complete `Str`.
  const char* file_;
  usize file_len_;
  u32 line_;
  u32 col_;
};

// (Defined out of the class: the defaulted argument needs the complete constructor.)
consteval Location Location::caller(Location here = {}) noexcept { return here; }

static_assert(sizeof(Location) == 24);

// `Display`: file:line:column. `Debug`: Location { file: .., line: .., col: .. }.
template <>
struct fmt::Display<Location> {
  VREL_API static fmt::Result fmt(const Location& l, fmt::Formatter& f);
};
template <>
struct fmt::Debug<Location> {
  VREL_API static fmt::Result fmt(const Location& l, fmt::Formatter& f);
};

}  // namespace vrel

#include "vrel/core/str/str_type.h"

namespace vrel {

constexpr Location Location::internal_constructor(Str file, u32 line, u32 col) noexcept {
  return Location(Raw{}, file.data(), file.len(), line, col);
}
constexpr Str Location::file() const noexcept { return Str::from_raw_parts(file_, file_len_); }
constexpr bool Location::operator==(const Location& o) const noexcept {
  return file() == o.file() && line_ == o.line_ && col_ == o.col_;
}

}  // namespace vrel
