// `Formatter`: the state of one formatted argument (fill, alignment, flags, width, precision)
// and the sink it writes to, with the padding primitives every formatting function uses.
//
//   vrel::fmt::Result fmt(const Point& p, vrel::fmt::Formatter& f) {
//     return f.pad("a point");   // honours width, precision, fill and alignment
//   }
//
// A formatting function receives the formatter by reference and may change its options for
// the time of its own call (it restores them). Width and precision count Unicode characters,
// never bytes. `Formatter` is itself a sink: its writes go to the underlying sink unpadded.
//
// Flag word (bit: accessor): 0 sign_plus, 1 sign_minus (stored only), 2 alternate,
// 3 sign_aware_zero_pad, 4 debug_lower_hex, 5 debug_upper_hex.
#pragma once

#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/fmt/write.h"
#include "vrel/core/macros.h"
#include "vrel/core/num/formatted.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

namespace vrel::fmt {

enum class Alignment : u8 { Left = 0, Right = 1, Center = 2 };

class DebugStruct;
class DebugTuple;
class DebugList;
class DebugSet;
class DebugMap;

// What the padding step still owes after the content: `padding` copies of `fill`.
struct PendingFill {
  char32_t fill;
  usize padding;

  VREL_API Result write(Write& out) const;
};

class VREL_API Formatter final : public Write {
 public:
  // A formatter with the initial options: no flags, fill ' ', no alignment, width or precision.
  explicit Formatter(Write& out) noexcept
      : flags_(0), fill_(U' '), align_(ALIGN_UNKNOWN), width_(), precision_(), out_(&out) {}
  Formatter(const Formatter&) = default;
  Formatter& operator=(const Formatter&) = default;

  // A formatter with this one's options writing to `out` (the nested formatter of pretty
  // `Debug` output).
  Formatter wrap_buf(Write& out) const noexcept {
    Formatter f(*this);
    f.out_ = &out;
    return f;
  }

  // The sink side: unpadded writes to the underlying sink.
  Result write_str(Str s) override { return out_->write_str(s); }
  Result write_char(char32_t c) override { return out_->write_char(c); }
  // Runs a nested request on the sink with fresh options.
  Result write_fmt(const Arguments& args) override { return fmt::write(*out_, args); }

  // `s` with precision (a maximum number of characters), width, fill and alignment applied;
  // default alignment left.
  Result pad(Str s);
  // An unsigned digit string with sign, radix prefix (only under `alternate`) and padding;
  // default alignment right.
  Result pad_integral(bool is_nonnegative, Str prefix, Str digits);
  // The shared padding step: writes the leading fill for `padding` owed characters under the
  // formatter's alignment (or `default_align` when none is given) and returns the trailing fill
  // still owed.
  vrel::Result<PendingFill, Error> write_leading_fill(usize padding, Alignment default_align);
  // A number laid out as parts, padded (default alignment right; sign-aware zero padding puts
  // zeros after the sign).
  Result pad_formatted_parts(const num::Formatted& formatted);
  // The parts, unpadded.
  Result write_formatted_parts(const num::Formatted& formatted);

  // Options.
  u32 flags() const noexcept { return flags_; }
  char32_t fill() const noexcept { return fill_; }
  Option<Alignment> align() const noexcept {
    if (align_ >= ALIGN_UNKNOWN) return None;
    return static_cast<Alignment>(align_);
  }
  u8 align_byte() const noexcept { return align_; }
  Option<usize> width() const noexcept { return width_; }
  Option<usize> precision() const noexcept { return precision_; }
  bool sign_plus() const noexcept { return flag(FLAG_SIGN_PLUS); }
  bool sign_minus() const noexcept { return flag(FLAG_SIGN_MINUS); }
  bool alternate() const noexcept { return flag(FLAG_ALTERNATE); }
  bool sign_aware_zero_pad() const noexcept { return flag(FLAG_SIGN_AWARE_ZERO_PAD); }
  bool debug_lower_hex() const noexcept { return flag(FLAG_DEBUG_LOWER_HEX); }
  bool debug_upper_hex() const noexcept { return flag(FLAG_DEBUG_UPPER_HEX); }

  // Temporary changes by formatting functions (which restore what they change).
  void set_flags(u32 flags) noexcept { flags_ = flags; }
  void set_fill(char32_t c) noexcept { fill_ = c; }
  void set_align_byte(u8 a) noexcept { align_ = a; }
  void set_align(Option<Alignment> a) noexcept { align_ = a ? static_cast<u8>(*a) : u8(ALIGN_UNKNOWN); }
  void set_width(Option<usize> w) noexcept { width_ = w; }
  void set_precision(Option<usize> p) noexcept { precision_ = p; }
  Write& sink() noexcept { return *out_; }

  // Structure builders ("vrel/core/fmt/builders.h").
  DebugStruct debug_struct(Str name);
  DebugTuple debug_tuple(Str name);
  DebugList debug_list();
  DebugSet debug_set();
  DebugMap debug_map();

 private:
  bool flag(u32 bit) const noexcept { return (flags_ >> bit) & 1; }
  Result write_prefix(char32_t sign, Str prefix);
  Result pad_slow(Str s);
  Result pad_formatted_parts_slow(const num::Formatted& formatted, usize width);

  u32 flags_;
  char32_t fill_;
  u8 align_;
  Option<usize> width_;
  Option<usize> precision_;
  Write* out_;
};

inline Result Formatter::pad(Str s) {
  if (VREL_LIKELY(width_.is_none() && precision_.is_none())) return out_->write_str(s);
  return pad_slow(s);
}

template <>
struct Debug<Alignment> {
  VREL_API static Result fmt(const Alignment& a, Formatter& f);
};

}  // namespace vrel::fmt

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/primitives.h"
