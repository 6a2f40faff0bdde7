#include "vrel/core/str/internal/utf8_validation.h"

#include "vrel/core/str/validations.h"

#include <immintrin.h>

#include <cstdint>

namespace vrel::str_internal {

using str::UTF8_CHAR_WIDTH;
using str::Utf8Error;

namespace {

constexpr u64 NONASCII_MASK = 0x8080808080808080ULL;

VREL_INLINE u64 load_word(const u8* p) noexcept {
  u64 w;
  __builtin_memcpy(&w, p, 8);
  return w;
}

// The exact rules for the sequence that starts at `start`: where it fails, or where it ends.
// Used when the quick test below does not accept a sequence, and near the end of the input.
VREL_INLINE Result<usize, Utf8Error> check_sequence(const u8* v, usize len, usize start) noexcept {
  const u8 first = v[start];
  usize index = start;
  switch (UTF8_CHAR_WIDTH[first]) {
    case 2:
      if (++index >= len) return Err(Utf8Error(start, None));
      if (static_cast<i8>(v[index]) >= -64) return Err(Utf8Error(start, Option<u8>(u8{1})));
      break;
    case 3: {
      if (++index >= len) return Err(Utf8Error(start, None));
      const u8 second = v[index];
      bool ok;
      if (first == 0xE0) ok = second >= 0xA0 && second <= 0xBF;       // no overlong forms
      else if (first == 0xED) ok = second >= 0x80 && second <= 0x9F;  // no surrogates
      else ok = static_cast<i8>(second) < -64;
      if (!ok) return Err(Utf8Error(start, Option<u8>(u8{1})));
      if (++index >= len) return Err(Utf8Error(start, None));
      if (static_cast<i8>(v[index]) >= -64) return Err(Utf8Error(start, Option<u8>(u8{2})));
      break;
    }
    case 4: {
      if (++index >= len) return Err(Utf8Error(start, None));
      const u8 second = v[index];
      bool ok;
      if (first == 0xF0) ok = second >= 0x90 && second <= 0xBF;       // no overlong forms
      else if (first == 0xF4) ok = second >= 0x80 && second <= 0x8F;  // nothing above U+10FFFF
      else ok = static_cast<i8>(second) < -64;
      if (!ok) return Err(Utf8Error(start, Option<u8>(u8{1})));
      if (++index >= len) return Err(Utf8Error(start, None));
      if (static_cast<i8>(v[index]) >= -64) return Err(Utf8Error(start, Option<u8>(u8{2})));
      if (++index >= len) return Err(Utf8Error(start, None));
      if (static_cast<i8>(v[index]) >= -64) return Err(Utf8Error(start, Option<u8>(u8{3})));
      break;
    }
    default:
      return Err(Utf8Error(start, Option<u8>(u8{1})));
  }
  return Ok(index + 1);
}

// Runs of two- and three-byte characters (most non-Latin scripts) are checked a word at a time:
// when the next eight (six) bytes are four (two) whole sequences of the same width, the width
// is known before the bytes are, so the scan does not wait for each first byte. Only
// sequences that need no range check beyond the continuation bytes qualify (leads C2-DF, and
// E1-EC, EE-EF); the rest go through `check_sequence`.
VREL_INLINE bool four_two_byte_sequences(u64 w) noexcept {
  // Little-endian: even bytes are leads 110xxxxx, odd bytes continuations 10xxxxxx.
  if ((w & 0xC0E0C0E0C0E0C0E0ULL) != 0x80C080C080C080C0ULL) return false;
  // Leads C0 and C1 are overlong: each lead needs one of the bits 0x1E.
  const u64 t = w & 0x001E001E001E001EULL;
  return ((t + 0x00FE00FE00FE00FEULL) & 0x0100010001000100ULL) == 0x0100010001000100ULL;
}
VREL_INLINE bool two_three_byte_sequences(u64 w) noexcept {
  // Bytes 0 and 3 are leads 1110xxxx; bytes 1, 2, 4, 5 continuations.
  if ((w & 0x0000C0C0F0C0C0F0ULL) != 0x00008080E08080E0ULL) return false;
  const u8 a = static_cast<u8>(w), b = static_cast<u8>(w >> 24);
  return a != 0xE0 && a != 0xED && b != 0xE0 && b != 0xED;
}

VREL_COLD Result<Unit, Utf8Error> fail(const Result<usize, Utf8Error>& r) noexcept {
  return Err(r.unwrap_err_unchecked());
}

}  // namespace

Result<Unit, Utf8Error> validate_utf8_scalar(const u8* v, usize len) noexcept {
  usize index = 0;
  // index < blocks_end exactly when a whole 16-byte block starts at index.
  const usize blocks_end = len >= 16 ? len - 15 : 0;

  while (index < len) {
    const u8 first = v[index];
    if (first >= 0x80) {
      // Multi-byte characters until the next ASCII byte.
      for (;;) {
        while (index + 8 <= len) {
          const u64 w = load_word(v + index);
          if (four_two_byte_sequences(w)) index += 8;
          else if (two_three_byte_sequences(w)) index += 6;
          else break;
        }
        if (index >= len) break;
        if (v[index] < 0x80) {
          // A single ASCII byte between words (a space, a comma) stays in this loop; a longer
          // ASCII run goes back to the outer loop and its word test.
          if (index + 1 < len && v[index + 1] >= 0x80) {
            ++index;
            continue;
          }
          break;
        }
        Result<usize, Utf8Error> r = check_sequence(v, len, index);
        if (VREL_UNLIKELY(r.is_err())) return fail(r);
        index = r.unwrap_unchecked();
      }
    } else if ((reinterpret_cast<uintptr_t>(v + index) & 7) == 0) {
      // An aligned ASCII byte: test two aligned words (16 bytes) per step until a block holds a
      // byte with its top bit set, then finish the ASCII run byte by byte.
      while (index < blocks_end) {
        const u64 a = load_word(v + index);
        const u64 b = load_word(v + index + 8);
        if ((a | b) & NONASCII_MASK) break;
        index += 16;
      }
      while (index < len && v[index] < 0x80) ++index;
    } else {
      ++index;
    }
  }
  return Ok();
}


// The vector validator classifies every byte by its own high nibble and by both nibbles of the
// byte before it, with three 16-entry tables (one byte shuffle each); the bits they share mark
// the errors a byte pair can show. The one error that needs a longer view, a continuation byte
// where none may stand or none where one must, comes from comparing two continuations in a row
// with "the byte two (three) back starts a three- (four-) byte sequence". After
// J. Keiser and D. Lemire, "Validating UTF-8 in less than one instruction per byte" (2021).
//
// Error bits (byte before, this byte):
//   TOO_SHORT   lead, then no continuation      TOO_LONG    ASCII, then a continuation
//   OVERLONG_2  C0-C1, continuation             OVERLONG_3  E0, 80-9F
//   SURROGATE   ED, A0-BF                       OVERLONG_4  F0, 80-8F (shares its bit with:)
//   TOO_LARGE   F4-FF, 90-BF                    TOO_LARGE_1000  F5-FF, 80-8F
//   TWO_CONTS   continuation, continuation: an error unless the sequence needs a third or fourth
//               byte here, which flips the bit off again.
namespace {

constexpr u8 TOO_SHORT = 1 << 0;
constexpr u8 TOO_LONG = 1 << 1;
constexpr u8 OVERLONG_3 = 1 << 2;
constexpr u8 TOO_LARGE = 1 << 3;
constexpr u8 SURROGATE = 1 << 4;
constexpr u8 OVERLONG_2 = 1 << 5;
constexpr u8 TOO_LARGE_1000 = 1 << 6;
constexpr u8 OVERLONG_4 = 1 << 6;
constexpr u8 TWO_CONTS = 1 << 7;
constexpr u8 CARRY = TOO_SHORT | TOO_LONG | TWO_CONTS;

// By the high nibble of the byte before.
constexpr u8 BEFORE_HIGH[16] = {
    TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,  // ASCII
    TWO_CONTS, TWO_CONTS, TWO_CONTS, TWO_CONTS,                                      // continuations
    TOO_SHORT | OVERLONG_2,                                                          // C_
    TOO_SHORT,                                                                       // D_
    TOO_SHORT | OVERLONG_3 | SURROGATE,                                              // E_
    TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4,                             // F_
};
// By the low nibble of the byte before.
constexpr u8 BEFORE_LOW[16] = {
    CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4,  // _0
    CARRY | OVERLONG_2,                            // _1
    CARRY,
    CARRY,
    CARRY | TOO_LARGE,                   // _4
    CARRY | TOO_LARGE | TOO_LARGE_1000,  // _5 .. _C
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000 | SURROGATE,  // _D
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
};
// By the high nibble of this byte.
constexpr u8 THIS_HIGH[16] = {
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,  // ASCII
    TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4,          // 8_
    TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE,                            // 9_
    TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,                             // A_
    TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,                             // B_
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,                                            // leads
};

// Where the scalar validator takes over at `i`, when every byte before `i` has been checked
// against the bytes before it: at the lead of a sequence that may run past `i` (it starts in the
// last three bytes), else at `i`. Everything before the returned position is valid UTF-8.
VREL_INLINE usize resume_point(const u8* v, usize i) noexcept {
  for (usize k = 1; k <= 3 && k <= i; ++k) {
    const u8 b = v[i - k];
    if (b < 0x80) break;
    if (b >= 0xC0) return i - k;
  }
  return i;
}

// The scalar validator from `start` on, with positions counted from `v`.
Result<Unit, Utf8Error> finish_scalar(const u8* v, usize len, usize start) noexcept {
  Result<Unit, Utf8Error> r = validate_utf8_scalar(v + start, len - start);
  if (VREL_LIKELY(r.is_ok())) return r;
  const Utf8Error e = r.unwrap_err_unchecked();
  return Err(Utf8Error(start + e.valid_up_to(), e.error_len()));
}

#define VREL_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

VREL_AVX2 __m256i table(const u8 (&t)[16]) noexcept {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

// The bytes of `cur` moved up by N places, with the last N bytes of `prev` coming in below.
template <int N>
VREL_AVX2 __m256i before(__m256i cur, __m256i prev) noexcept {
  return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 16 - N);
}

struct Avx2Tables {
  __m256i before_high, before_low, this_high, nibble, third_min, fourth_min, high_bit;
};

// The error bits of the 32 bytes of `cur`, given the 32 before them; zero when none.
VREL_AVX2 __m256i check32(const Avx2Tables& t, __m256i cur, __m256i prev) noexcept {
  const __m256i p1 = before<1>(cur, prev);
  const __m256i b1h = _mm256_shuffle_epi8(t.before_high, _mm256_and_si256(_mm256_srli_epi16(p1, 4), t.nibble));
  const __m256i b1l = _mm256_shuffle_epi8(t.before_low, _mm256_and_si256(p1, t.nibble));
  const __m256i b2h = _mm256_shuffle_epi8(t.this_high, _mm256_and_si256(_mm256_srli_epi16(cur, 4), t.nibble));
  const __m256i special = _mm256_and_si256(_mm256_and_si256(b1h, b1l), b2h);
  // Top bit set where the byte two back is E0 or above, or the byte three back F0 or above.
  const __m256i third = _mm256_subs_epu8(before<2>(cur, prev), t.third_min);
  const __m256i fourth = _mm256_subs_epu8(before<3>(cur, prev), t.fourth_min);
  const __m256i must_continue = _mm256_and_si256(_mm256_or_si256(third, fourth), t.high_bit);
  return _mm256_xor_si256(must_continue, special);
}

}  // namespace

[[gnu::target("avx2")]] Result<Unit, Utf8Error> validate_utf8_avx2(const u8* v, usize len) noexcept {
  const Avx2Tables t{table(BEFORE_HIGH),
                     table(BEFORE_LOW),
                     table(THIS_HIGH),
                     _mm256_set1_epi8(0x0F),
                     _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)),
                     _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)),
                     _mm256_set1_epi8(static_cast<char>(0x80))};
  usize i = 0;
  __m256i prev = _mm256_setzero_si256();  // as if ASCII came before
  bool open = false;                      // the chunk before ends inside a sequence
  while (i + 64 <= len) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
      // All ASCII: valid unless the chunk before left a sequence open. Then skip the rest of the
      // ASCII run 128 bytes a step; any ASCII bytes before a chunk classify like zeros.
      if (VREL_UNLIKELY(open)) break;
      i += 64;
      while (i + 128 <= len) {
        const __m256i* p = reinterpret_cast<const __m256i*>(v + i);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(p), _mm256_loadu_si256(p + 1)),
                                            _mm256_or_si256(_mm256_loadu_si256(p + 2), _mm256_loadu_si256(p + 3)));
        if (_mm256_movemask_epi8(any) != 0) break;
        i += 128;
      }
      prev = _mm256_setzero_si256();
      continue;
    }
    const __m256i e = _mm256_or_si256(check32(t, a, prev), check32(t, b, a));
    if (VREL_UNLIKELY(!_mm256_testz_si256(e, e))) break;
    open = v[i + 63] >= 0xC0 || v[i + 62] >= 0xE0 || v[i + 61] >= 0xF0;
    prev = b;
    i += 64;
  }
  return finish_scalar(v, len, resume_point(v, i));
}

#undef VREL_AVX2

}  // namespace vrel::str_internal
