/*
 * Applies width, precision, fill and alignment to text and numbers on their way to the sink. The
 * padding methods measure the content, have `write_leading_fill` write the part of the fill that
 * comes first, write the content, and then write the PendingFill they got back. Zero padding
 * reuses that path by switching the fill and alignment members for a while, since the fill step
 * reads them from there. Numbers laid out as parts are joined in a stack buffer when they fit and
 * written part by part otherwise.
 */
#include "vrel/core/fmt/formatter.h"

#include "vrel/core/str/internal/utf8.h"

namespace vrel::fmt {

Result PendingFill::write(Write& out) const {
  for (usize i = 0; i < padding; ++i) VREL_TRY(out.write_char(fill));
  return Ok();
}

// An alignment set on the formatter wins over `default_align`. The trailing fill is returned
// rather than written because the content has to go out in between.
vrel::Result<PendingFill, Error> Formatter::write_leading_fill(usize padding, Alignment default_align) {
  Alignment a = align_ < ALIGN_UNKNOWN ? static_cast<Alignment>(align_) : default_align;
  usize pre, post;
  switch (a) {
    case Alignment::Left:
      pre = 0;
      post = padding;
      break;
    case Alignment::Right:
      pre = padding;
      post = 0;
      break;
    case Alignment::Center:
    default:
      // An odd count puts the extra character after the content: 5 gives 2 before and 3 after.
      pre = padding / 2;
      post = (padding + 1) / 2;
      break;
  }
  for (usize i = 0; i < pre; ++i) VREL_TRY(out_->write_char(fill_));
  return Ok(PendingFill{fill_, post});
}

// With precision 3 and width 5, "hello" is cut to "hel" and padded to "hel  ".
Result Formatter::pad_slow(Str s) {
  // Precision: at most that many characters.
  if (precision_.is_some()) s = s.slice_unchecked(0, str_internal::char_offset(s, *precision_));
  if (width_.is_none()) return out_->write_str(s);
  // Counted after the cut, so the fill makes up for characters that precision removed.
  usize chars = str_internal::char_count(s);
  if (chars >= *width_) return out_->write_str(s);
  PendingFill post = VREL_TRY(write_leading_fill(*width_ - chars, Alignment::Left));
  VREL_TRY(out_->write_str(s));
  return post.write(*out_);
}

// The sign (0 for none) with `write_char`, then the prefix. (Plain values rather than
// optionals: they stay in registers.)
Result Formatter::write_prefix(char32_t sign, Str prefix) {
  if (sign != 0) VREL_TRY(out_->write_char(sign));
  if (!prefix.is_empty()) VREL_TRY(out_->write_str(prefix));
  return Ok();
}

Result Formatter::pad_integral(bool is_nonnegative, Str prefix, Str digits) {
  // Digits are measured in bytes, which equals their character count only for ASCII digits.
  usize width = digits.len();
  char32_t sign = 0;
  if (!is_nonnegative) {
    sign = U'-';
    width += 1;
  } else if (sign_plus()) {
    sign = U'+';
    width += 1;
  }
  // The prefix is used only in the alternate form; otherwise it counts for nothing.
  if (alternate())
    width += str_internal::char_count(prefix);
  else
    prefix = Str();

  // Width is a minimum: longer numbers are written whole.
  if (width_.is_none() || width >= *width_) {
    VREL_TRY(write_prefix(sign, prefix));
    return out_->write_str(digits);
  }
  usize min = *width_;
  if (sign_aware_zero_pad()) {
    // Zeros between sign/prefix and digits, whatever the fill and alignment say.
    char32_t old_fill = fill_;
    u8 old_align = align_;
    // With '0' and right alignment the fill step writes all the zeros before the digits and owes
    // none after. For -42 at width 8, the sign and digits take 3, so 5 zeros give "-0000042".
    fill_ = U'0';
    align_ = ALIGN_RIGHT;
    VREL_TRY(write_prefix(sign, prefix));
    PendingFill post = VREL_TRY(write_leading_fill(min - width, Alignment::Right));
    VREL_TRY(out_->write_str(digits));
    VREL_TRY(post.write(*out_));
    fill_ = old_fill;
    align_ = old_align;
    return Ok();
  }
  PendingFill post = VREL_TRY(write_leading_fill(min - width, Alignment::Right));
  VREL_TRY(write_prefix(sign, prefix));
  VREL_TRY(out_->write_str(digits));
  return post.write(*out_);
}

Result Formatter::pad_formatted_parts(const num::Formatted& formatted) {
  if (VREL_LIKELY(width_.is_none())) return write_formatted_parts(formatted);
  return pad_formatted_parts_slow(formatted, *width_);
}

Result Formatter::pad_formatted_parts_slow(const num::Formatted& formatted, usize width) {
  // A copy, because the sign is removed below and the caller's parts must stay as they are.
  num::Formatted f = formatted;
  char32_t old_fill = fill_;
  u8 old_align = align_;
  if (sign_aware_zero_pad()) {
    // The sign goes first, the zeros after it.
    VREL_TRY(out_->write_str(f.sign));
    // The sign is already out, so it must count neither in the width nor in the parts. "-1.5" at
    // width 8 leaves 7 for "1.5", giving "-00001.5". The comparison keeps the unsigned subtraction
    // from wrapping.
    width = width > f.sign.len() ? width - f.sign.len() : 0;
    f.sign = Str();
    fill_ = U'0';
    align_ = ALIGN_RIGHT;
  }
  usize len = f.len();
  if (width <= len) {
    VREL_TRY(write_formatted_parts(f));
  } else {
    PendingFill post = VREL_TRY(write_leading_fill(width - len, Alignment::Right));
    VREL_TRY(write_formatted_parts(f));
    VREL_TRY(post.write(*out_));
  }
  fill_ = old_fill;
  align_ = old_align;
  return Ok();
}

Result Formatter::write_formatted_parts(const num::Formatted& formatted) {
  // A short rendering (nearly every float) reaches the sink in one piece: the same text as
  // part by part, for one sink call instead of up to seven.
  u8 buf[64];
  if (Option<usize> n = formatted.write(SliceMut<u8>(buf))) return out_->write_str(Str::from_utf8_unchecked(buf, *n));
  static constexpr Str ZEROES = "0000000000000000000000000000000000000000000000000000000000000000";
  if (!formatted.sign.is_empty()) VREL_TRY(out_->write_str(formatted.sign));
  for (const num::Part& p : formatted.parts) {
    switch (p.kind()) {
      case num::Part::Kind::Zero: {
        usize n = p.count();
        // Long zero runs go out in whole chunks; a run of exactly one chunk skips the loop and is
        // written by the slice below.
        while (n > ZEROES.len()) {
          VREL_TRY(out_->write_str(ZEROES));
          n -= ZEROES.len();
        }
        if (n > 0) VREL_TRY(out_->write_str(ZEROES.slice_unchecked(0, n)));
        break;
      }
      case num::Part::Kind::Num: {
        // Five bytes hold the largest u16, 65535.
        u8 digits[5];
        usize len = p.len();
        u16 v = p.value();
        // Filled from the last place backwards, as the remainder yields the lowest digit first:
        // 308 stores '8', '0', '3'.
        for (usize i = len; i-- > 0;) {
          digits[i] = static_cast<u8>('0' + v % 10);
          v = static_cast<u16>(v / 10);
        }
        VREL_TRY(out_->write_str(Str::from_utf8_unchecked(digits, len)));
        break;
      }
      case num::Part::Kind::Copy:
        VREL_TRY(out_->write_str(Str::from_utf8_unchecked(p.bytes())));
        break;
    }
  }
  return Ok();
}

Result Debug<Alignment>::fmt(const Alignment& a, Formatter& f) {
  switch (a) {
    case Alignment::Left:
      return f.write_str("Left");
    case Alignment::Right:
      return f.write_str("Right");
    case Alignment::Center:
      return f.write_str("Center");
  }
  // Reached only by a value outside the three enumerators, for which nothing is written.
  return Ok();
}

}  // namespace vrel::fmt
