/*
 * Splits bytes into runs of valid UTF-8 and the broken bytes between them, and formats the result.
 * The iterator's state is the undecoded rest of the input: a call scans from its front, returns
 * one chunk and moves the rest past it. Display and Debug both draw chunks from a fresh iterator
 * and differ in what they write for the broken bytes.
 */
#include "vrel/core/str/lossy.h"

#include "vrel/core/char/escape.h"
#include "vrel/core/str/internal/utf8.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/str/validations.h"

namespace vrel::str {

Option<Utf8LossyChunk> Utf8LossyChunksIter::next() noexcept {
  if (source_.is_empty()) return None;
  const u8* s = source_.data();
  const usize n = source_.len();
  // Past the end reads as 0, which fails every continuation test, so a cut sequence at the end
  // becomes the broken part of the last chunk.
  auto at = [&](usize j) -> u8 { return j < n ? s[j] : 0; };

  usize i = 0;
  usize valid_up_to = 0;
  while (i < n) {
    const u8 first = s[i++];
    if (first >= 0x80) {
      switch (UTF8_CHAR_WIDTH[first]) {
        case 2:
          if ((at(i) & 0xC0) != 0x80) goto broken;
          ++i;
          break;
        case 3: {
          const u8 second = at(i);
          bool ok;
          // After E0 a smaller second byte would be an overlong form, and after ED a larger one
          // would encode a surrogate. ED A0 therefore breaks with ED alone, and A0 starts the next
          // call.
          if (first == 0xE0) ok = second >= 0xA0 && second <= 0xBF;
          else if (first == 0xED) ok = second >= 0x80 && second <= 0x9F;
          else ok = (second & 0xC0) == 0x80;
          if (!ok) goto broken;
          ++i;
          if ((at(i) & 0xC0) != 0x80) goto broken;
          ++i;
          break;
        }
        case 4: {
          const u8 second = at(i);
          bool ok;
          // F0 needs at least 90 here, or the value would fit in three bytes; F4 allows at most
          // 8F, or it would pass U+10FFFF.
          if (first == 0xF0) ok = second >= 0x90 && second <= 0xBF;
          else if (first == 0xF4) ok = second >= 0x80 && second <= 0x8F;
          else ok = (second & 0xC0) == 0x80;
          if (!ok) goto broken;
          ++i;
          if ((at(i) & 0xC0) != 0x80) goto broken;
          ++i;
          if ((at(i) & 0xC0) != 0x80) goto broken;
          ++i;
          break;
        }
        default:
          goto broken;
      }
    }
    // Moves once a sequence is complete, so at `broken` it still marks where the failed one began.
    valid_up_to = i;
  }
  {
    // The enclosing braces end the scope of `whole` before `broken`: C++ forbids a goto past an
    // initialisation that is still in scope at the label.
    const Utf8LossyChunk whole{Str::from_utf8_unchecked(s, n), Slice<u8>()};
    source_ = Slice<u8>();
    return whole;
  }

broken:
  // `i` is at the byte that failed (not consumed) or past a first byte that cannot start a
  // sequence; the broken part runs from the sequence's start up to it.
  if (i > n) i = n;
  // For 61 F0 90 80 the missing fourth byte reads as 0, so `valid` is "a" and `broken` holds the
  // other three bytes.
  const Utf8LossyChunk chunk{valid_up_to == 0 ? Str() : Str::from_utf8_unchecked(s, valid_up_to),
                             Slice<u8>(s + valid_up_to, i - valid_up_to)};
  // At least the first byte of the sequence was consumed, so the rest shrinks with each call and
  // the iteration ends.
  source_ = Slice<u8>(s + i, n - i);
  return chunk;
}

}  // namespace vrel::str

namespace vrel {

fmt::Result fmt::Debug<str::Utf8LossyChunk>::fmt(const str::Utf8LossyChunk& c, fmt::Formatter& f) {
  const str_internal::DebugBytes broken{c.broken.data(), c.broken.len()};
  return f.debug_struct("Utf8LossyChunk").field("valid", c.valid).field("broken", broken).finish();
}

fmt::Result fmt::Display<str::Utf8Lossy>::fmt(const str::Utf8Lossy& l, fmt::Formatter& f) {
  const Slice<u8> bytes = l.as_bytes();
  // Empty input yields no chunk, so the loop below would write nothing and lose the padding.
  if (bytes.is_empty()) return f.pad("");
  str::Utf8LossyChunksIter chunks = l.chunks();
  bool first = true;
  while (Option<str::Utf8LossyChunk> c = chunks.next()) {
    if (first && c->valid.len() == bytes.len()) return f.pad(c->valid);
    first = false;
    VREL_TRY(f.write_str(c->valid));
    if (!c->broken.is_empty()) VREL_TRY(f.write_char(U'\uFFFD'));
  }
  return Ok();
}

fmt::Result fmt::Debug<str::Utf8Lossy>::fmt(const str::Utf8Lossy& l, fmt::Formatter& f) {
  VREL_TRY(f.write_char(U'"'));
  str::Utf8LossyChunksIter chunks = l.chunks();
  while (Option<str::Utf8LossyChunk> c = chunks.next()) {
    // Unescaped runs go out in one piece.
    const u8* p = c->valid.as_ptr();
    const u8* const end = p + c->valid.len();
    const u8* run = p;
    while (p < end) {
      const u8* at = p;
      char_::EscapeDebug e = char_::escape_debug(str::decode_utf8_unchecked(p));
      // A length of 1 means the character stands for itself, so it stays in the pending run.
      // Otherwise the run is flushed up to `at`, the escape is written and a new run starts after
      // the character.
      if (e.len() == 1) continue;
      VREL_TRY(f.write_str(Str::from_utf8_unchecked(run, static_cast<usize>(at - run))));
      while (Option<char32_t> ch = e.next()) VREL_TRY(f.write_char(*ch));
      run = p;
    }
    VREL_TRY(f.write_str(Str::from_utf8_unchecked(run, static_cast<usize>(end - run))));
    for (u8 b : c->broken) {
      const char hex[4] = {'\\', 'x', "0123456789abcdef"[b >> 4], "0123456789abcdef"[b & 0xF]};
      VREL_TRY(f.write_str(Str::from_raw_parts(hex, 4)));
    }
  }
  return f.write_char(U'"');
}

}  // namespace vrel
