/*
 * Parses a text holding exactly one character and renders the errors for empty and overlong text.
 * The parser compares the length announced by the lead byte with the whole length, and only then
 * decodes. The error stores just its kind, from which Display takes the message and Debug the bare
 * name.
 */
#include "vrel/core/char/parse.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/panicking.h"

namespace vrel::char_ {

Str ParseCharError::description() const noexcept {
  switch (kind_) {
    case CharErrorKind::EmptyString:
      return "cannot parse char from empty string";
    case CharErrorKind::TooManyChars:
      return "too many characters in string";
  }
  VREL_UNREACHABLE();
}

}  // namespace vrel::char_

namespace vrel {

Result<char32_t, char_::ParseCharError> FromStr<char32_t>::from_str(Str s) noexcept {
  const usize n = s.len();
  if (n == 0) return vrel::Err(char_::ParseCharError(char_::CharErrorKind::EmptyString));
  // The text is valid UTF-8, so the lead byte gives the length of the first character.
  const u8 b0 = s.byte(0);
  // Valid text cannot start with a continuation byte (0x80 to 0xBF), so anything else below 0xE0
  // leads two bytes.
  const usize len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  // A mismatch means more text follows the first character. Passing this check also guarantees
  // that the byte reads below stay in range.
  if (n != len) return vrel::Err(char_::ParseCharError(char_::CharErrorKind::TooManyChars));
  u32 c;
  switch (len) {
    case 1:
      c = b0;
      break;
    case 2:
      // For é, bytes C3 A9, 0x03 << 6 is 0xC0, and 0x29 completes it to 0xE9.
      c = (u32(b0 & 0x1F) << 6) | (s.byte(1) & 0x3F);
      break;
    case 3:
      c = (u32(b0 & 0x0F) << 12) | (u32(s.byte(1) & 0x3F) << 6) | (s.byte(2) & 0x3F);
      break;
    default:
      c = (u32(b0 & 0x07) << 18) | (u32(s.byte(1) & 0x3F) << 12) | (u32(s.byte(2) & 0x3F) << 6) | (s.byte(3) & 0x3F);
      break;
  }
  return Ok(static_cast<char32_t>(c));
}

}  // namespace vrel

namespace vrel::fmt {

Result Display<char_::ParseCharError>::fmt(const char_::ParseCharError& e, Formatter& f) {
  return f.pad(e.description());
}
Result Debug<char_::ParseCharError>::fmt(const char_::ParseCharError& e, Formatter& f) {
  const char_::CharErrorKind kind = e.kind();
  return f.debug_struct("ParseCharError").field("kind", kind).finish();
}
Result Debug<char_::CharErrorKind>::fmt(const char_::CharErrorKind& k, Formatter& f) {
  switch (k) {
    case char_::CharErrorKind::EmptyString:
      return f.write_str("EmptyString");
    case char_::CharErrorKind::TooManyChars:
      return f.write_str("TooManyChars");
  }
  VREL_UNREACHABLE();
}

}  // namespace vrel::fmt
