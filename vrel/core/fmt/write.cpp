/*
 * Renders a request by alternating literal pieces with arguments: a piece goes straight to the
 * sink, then the argument's function writes through a Formatter over that same sink. Without
 * specs, arguments are taken in order. With specs, each placeholder picks its argument and
 * options, and its width or precision may be read from another argument.
 */
#include "vrel/core/fmt/write.h"

#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/str/utf8.h"

namespace vrel::fmt {

Result Write::write_char(char32_t c) {
  // Four bytes hold the longest UTF-8 sequence.
  u8 buf[4];
  usize n = str::encode_utf8_raw(c, buf);
  return write_str(Str::from_utf8_unchecked(buf, n));
}

Result Write::write_fmt(const Arguments& args) { return fmt::write(*this, args); }

namespace {

// A width or precision: the literal, nothing, or the machine word behind a count entry (an
// entry of any other kind counts as not given).
inline Option<usize> resolve_count(const CountSpec& c, const ArgumentV1* args) {
  switch (c.tag) {
    case CountSpec::Is:
      return c.value;
    case CountSpec::Param: {
      const ArgumentV1& a = args[c.value];
      // The marker must match before the cast, since it is what shows that value points to a
      // usize.
      if (a.fmt_fn == USIZE_MARKER) return *static_cast<const usize*>(a.value);
      return None;
    }
    default:
      return None;
  }
}

}  // namespace

Result write(Write& out, const Arguments& args) {
  Formatter f(out);
  const Slice<Str> pieces = args.pieces();
  const Slice<ArgumentV1> entries = args.args();
  usize n;

  if (Option<Slice<ArgumentSpec>> specs = args.specs(); specs.is_none()) {
    n = pieces.len() < entries.len() ? pieces.len() : entries.len();
    for (usize i = 0; i < n; ++i) {
      const Str& piece = pieces.get_unchecked(i);
      if (!piece.is_empty()) VREL_TRY(out.write_str(piece));
      const ArgumentV1& a = entries.get_unchecked(i);
      VREL_TRY(a.fmt_fn(a.value, f));
    }
  } else {
    n = pieces.len() < specs->len() ? pieces.len() : specs->len();
    for (usize i = 0; i < n; ++i) {
      const Str& piece = pieces.get_unchecked(i);
      if (!piece.is_empty()) VREL_TRY(out.write_str(piece));
      const ArgumentSpec& s = specs->get_unchecked(i);
      // One Formatter serves all placeholders, so every option is set each time; otherwise a width
      // would leak into the next.
      f.set_fill(s.fill);
      f.set_align_byte(s.align);
      f.set_flags(s.flags);
      f.set_width(resolve_count(s.width, entries.data()));
      f.set_precision(resolve_count(s.precision, entries.data()));
      // Unchecked: arg_index must be below entries.len().
      const ArgumentV1& a = entries.get_unchecked(s.arg_index);
      VREL_TRY(a.fmt_fn(a.value, f));
    }
  }

  // At most one trailing piece.
  if (n < pieces.len()) {
    // For "{} items" the pieces are "" and " items": n is 1, so " items" is written here.
    const Str& last = pieces.get_unchecked(n);
    if (!last.is_empty()) VREL_TRY(out.write_str(last));
  }
  return Ok();
}

}  // namespace vrel::fmt
