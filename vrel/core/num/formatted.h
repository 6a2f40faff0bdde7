// `Part` and `Formatted`: a number rendering laid out as a sign and a few pieces, so that
// runs of zeros and exponents need no buffer of their own.
//
//   vrel::num::Part parts[] = {vrel::num::Part::copy("1.5"), vrel::num::Part::zero(3)};
//   vrel::num::Formatted f{"-", parts};   // renders "-1.5000", f.len() == 7
//
// `Formatter::pad_formatted_parts` writes a `Formatted` with padding; the integer exponent
// forms and every float rendering end there. Nothing here allocates.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

namespace vrel::num {

class Part {
 public:
  enum class Kind : u8 { Zero, Num, Copy };

  // An empty run of zeros (so that part arrays can live on the stack uninitialised-free).
  constexpr Part() noexcept : Part(Kind::Zero, 0, 0, nullptr) {}

  // `n` zero characters.
  static constexpr Part zero(usize n) noexcept { return Part(Kind::Zero, n, 0, nullptr); }
  // A small unsigned value rendered in decimal (exponents).
  static constexpr Part num(u16 v) noexcept { return Part(Kind::Num, 0, v, nullptr); }
  // Bytes copied as they are (ASCII digits or fixed text).
  static constexpr Part copy(Slice<u8> bytes) noexcept { return Part(Kind::Copy, bytes.len(), 0, bytes.data()); }
  static constexpr Part copy(Str text) noexcept {
    return Part(Kind::Copy, text.len(), 0, text.data());
  }

  constexpr Kind kind() const noexcept { return kind_; }
  // Zero: the count; Copy: the byte length.
  constexpr usize count() const noexcept { return n_; }
  constexpr u16 value() const noexcept { return v_; }
  Slice<u8> bytes() const noexcept { return Slice<u8>(reinterpret_cast<const u8*>(ptr_), n_); }

  // Length in characters (= bytes: every part is ASCII).
  constexpr usize len() const noexcept {
    switch (kind_) {
      case Kind::Zero:
      case Kind::Copy:
        return n_;
      case Kind::Num:
        return v_ < 10 ? 1 : v_ < 100 ? 2 : v_ < 1000 ? 3 : v_ < 10000 ? 4 : 5;
    }
    return 0;
  }
  // Copies the rendering into `out`; the number of bytes written, or nothing when `out` is too
  // small.
  VREL_API Option<usize> write(SliceMut<u8> out) const noexcept;

  bool operator==(const Part& o) const noexcept;

 private:
  constexpr Part(Kind k, usize n, u16 v, const void* p) noexcept : kind_(k), v_(v), n_(n), ptr_(p) {}

  Kind kind_;
  u16 v_;
  usize n_;
  const void* ptr_;
};

// A sign ("", "-" or "+") and the parts that follow it.
struct Formatted {
  Str sign;
  Slice<Part> parts;

  // Length in characters, the sign included; saturates at the largest word (a run of zeros as
  // long as a precision of that size asks for cannot be counted otherwise).
  constexpr usize len() const noexcept {
    usize n = sign.len();
    for (const Part& p : parts)
      if (__builtin_add_overflow(n, p.len(), &n)) return ~usize(0);
    return n;
  }
  // Copies the rendering into `out`; the number of bytes written, or nothing when `out` is too
  // small.
  VREL_API Option<usize> write(SliceMut<u8> out) const noexcept;
};

}  // namespace vrel::num

// "Zero(3)", "Num(12)", "Copy([49, 46])".
template <>
struct vrel::fmt::Debug<vrel::num::Part> {
  VREL_API static fmt::Result fmt(const num::Part& p, fmt::Formatter& f);
};
