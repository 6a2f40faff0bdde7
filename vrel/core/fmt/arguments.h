// `Arguments`: a pre-compiled format request, the form in which compiled callers hand text to
// the formatting engine.
//
//   static constexpr vrel::Str pieces[] = {"x = ", "\n"};
//   vrel::fmt::ArgumentV1 args[] = {vrel::fmt::ArgumentV1::make<vrel::fmt::Display>(x)};
//   vrel::fmt::write(sink, vrel::fmt::Arguments::new_v1(pieces, args));
//
// Three views: the literal pieces, optionally one spec per formatted argument (fill, alignment,
// flags, width, precision), and the argument entries (value pointer and formatting function).
// Compiled callers emit pieces and specs as constant data; the format front in
// "vrel/core/fmt/front.h" builds them from a format string at compile time. The engine trusts
// the invariants below without checking them:
//   - without specs, argument i follows piece i; with specs, spec i follows piece i;
//   - there is at most one more piece than formatted arguments;
//   - every `arg_index`, and every count that names an argument, is below the number of entries;
//   - when there are entries there is at least one piece (a request that starts with an argument
//     has an empty first piece).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

namespace vrel::fmt {

namespace fmt_internal {
// The function behind `USIZE_MARKER`. It is never called; only its identity matters.
VREL_API Result usize_marker(const void*, Formatter&);
}  // namespace fmt_internal

// Marks argument entries that carry a width or precision (an unsigned machine word).
inline constexpr FmtFn USIZE_MARKER = &fmt_internal::usize_marker;

// An argument entry: an opaque pointer to the value and the function that formats it.
struct ArgumentV1 {
  const void* value;
  FmtFn fmt_fn;

  // An entry that formats `v` through the interface `Trait`.
  template <template <class> class Trait, class T>
  static constexpr ArgumentV1 make(const T& v) noexcept {
    return ArgumentV1{&v, &erased<Trait, T>};
  }
  // A count entry: the width or precision `*x`.
  static constexpr ArgumentV1 from_usize(const usize& x) noexcept { return ArgumentV1{&x, USIZE_MARKER}; }
};

// A width or precision inside a spec.
struct CountSpec {
  enum Tag : usize {
    Is = 0,       // literal: `value` is the count
    Param = 1,    // `value` is the index of the argument entry holding the count
    Implied = 2,  // not given; `value` is ignored
  };
  usize tag;
  usize value;

  static constexpr CountSpec is(usize n) noexcept { return {Is, n}; }
  static constexpr CountSpec param(usize i) noexcept { return {Param, i}; }
  static constexpr CountSpec implied() noexcept { return {Implied, 0}; }
};

// Flag bits of a spec and a formatter.
enum FlagBit : u32 {
  FLAG_SIGN_PLUS = 0,
  FLAG_SIGN_MINUS = 1,
  FLAG_ALTERNATE = 2,
  FLAG_SIGN_AWARE_ZERO_PAD = 3,
  FLAG_DEBUG_LOWER_HEX = 4,
  FLAG_DEBUG_UPPER_HEX = 5,
};

// Alignment byte of a spec and a formatter: 0 left, 1 right, 2 center, 3 not given.
enum AlignByte : u8 { ALIGN_LEFT = 0, ALIGN_RIGHT = 1, ALIGN_CENTER = 2, ALIGN_UNKNOWN = 3 };

// The options of one formatted argument. Fields in this memory order, naturally aligned.
struct ArgumentSpec {
  usize arg_index;
  CountSpec precision;
  CountSpec width;
  char32_t fill;
  u32 flags;
  u8 align;
};

class VREL_API Arguments {
 public:
  // Pieces and entries, every argument formatted with the initial options.
  static constexpr Arguments new_v1(Slice<Str> pieces, Slice<ArgumentV1> args) noexcept {
    return Arguments(pieces, nullptr, 0, args);
  }
  // Pieces, entries and one spec per formatted argument.
  static constexpr Arguments new_v1_formatted(Slice<Str> pieces, Slice<ArgumentV1> args,
                                              Slice<ArgumentSpec> specs) noexcept {
    return Arguments(pieces, specs.data(), specs.len(), args);
  }
  // Literal text only.
  static constexpr Arguments new_const(Slice<Str> pieces) noexcept {
    return Arguments(pieces, nullptr, 0, Slice<ArgumentV1>());
  }

  constexpr Slice<Str> pieces() const noexcept { return Slice<Str>(pieces_, npieces_); }
  // Absent when the request carries no specs.
  constexpr Option<Slice<ArgumentSpec>> specs() const noexcept {
    if (specs_ == nullptr) return None;
    return Slice<ArgumentSpec>(specs_, nspecs_);
  }
  constexpr Slice<ArgumentV1> args() const noexcept { return Slice<ArgumentV1>(args_, nargs_); }

  // The whole text when the request has no arguments: the only piece when there is exactly
  // one, the empty text when there are none; absent otherwise.
  constexpr Option<Str> as_literal() const noexcept {
    if (nargs_ != 0) return None;
    if (npieces_ == 0) return Str();
    if (npieces_ == 1) return pieces_[0];
    return None;
  }

  // Initial capacity for formatting into a new string.
  usize capacity_hint() const noexcept;

 private:
  constexpr Arguments(Slice<Str> pieces, const ArgumentSpec* specs, usize nspecs, Slice<ArgumentV1> args) noexcept
      : pieces_(pieces.data()),
        npieces_(pieces.len()),
        specs_(specs),
        nspecs_(nspecs),
        args_(args.data()),
        nargs_(args.len()) {}

  const Str* pieces_;
  usize npieces_;
  const ArgumentSpec* specs_;
  usize nspecs_;
  const ArgumentV1* args_;
  usize nargs_;
};

static_assert(sizeof(ArgumentV1) == 16);
static_assert(sizeof(CountSpec) == 16);
static_assert(sizeof(ArgumentSpec) == 56);
static_assert(sizeof(Arguments) == 48);

// `Display` and `Debug` of a request: runs it on the formatter's sink; the outer options are
// ignored.
template <>
struct Display<Arguments> {
  VREL_API static Result fmt(const Arguments& a, Formatter& f);
};
template <>
struct Debug<Arguments> {
  VREL_API static Result fmt(const Arguments& a, Formatter& f);
};

}  // namespace vrel::fmt
