/*
 * Debug output for decoded floats: a struct form for the finite fields, a bare kind name
 * otherwise.
 */
#include "vrel/core/num/flt2dec/decoder.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"

using namespace vrel;
using namespace vrel::num::flt2dec;

fmt::Result fmt::Debug<Decoded>::fmt(const Decoded& d, fmt::Formatter& f) {
  return f.debug_struct("Decoded")
      .field("mant", d.mant)
      .field("minus", d.minus)
      .field("plus", d.plus)
      .field("exp", d.exp)
      .field("inclusive", d.inclusive)
      .finish();
}

fmt::Result fmt::Debug<FullDecoded>::fmt(const FullDecoded& d, fmt::Formatter& f) {
  switch (d.kind) {
    case FullDecoded::Kind::Nan:
      return f.write_str("Nan");
    case FullDecoded::Kind::Infinite:
      return f.write_str("Infinite");
    case FullDecoded::Kind::Zero:
      return f.write_str("Zero");
    // `finite` is printed for this kind alone; in the others it is a zeroed filler.
    case FullDecoded::Kind::Finite:
      return f.debug_tuple("Finite").field(d.finite).finish();
  }
  // Only a `kind` outside the enum gets here; nothing is written.
  return Ok();
}
