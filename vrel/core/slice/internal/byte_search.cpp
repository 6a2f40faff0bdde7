/*
 * Finds the first or last occurrence of a byte in a buffer with SSE2 or AVX2 compares, returning
 * its index or `None`. Each search tests one unaligned block at its starting end, moves to aligned
 * blocks, four per step and then singly, and closes with an unaligned block at the far end. Inputs
 * shorter than one vector drop to the next narrower search, down to a byte loop. Blocks may
 * overlap but leave no gap, and no load reaches outside the buffer.
 */
#include "vrel/core/slice/internal/byte_search.h"

#include <immintrin.h>

#include <cstdint>

namespace vrel::slice_internal {

namespace {

VREL_INLINE Option<usize> forward_bytes(u8 x, const u8* p, usize len) noexcept {
  for (usize i = 0; i < len; ++i)
    if (p[i] == x) return i;
  return None;
}

VREL_INLINE Option<usize> backward_bytes(u8 x, const u8* p, usize len) noexcept {
  // `i` stays one above the index under test, because an unsigned counter could not drop below
  // zero to end the loop.
  for (usize i = len; i > 0; --i)
    if (p[i - 1] == x) return i - 1;
  return None;
}

// Bit k of a mask stands for byte k of its block, so the lowest set bit is the earliest match and
// the highest the latest: mask 0b10100 gives 2 and 4. Both helpers need a nonzero mask, since the
// builtins are undefined for zero.
VREL_INLINE usize first_bit(u32 m) noexcept { return static_cast<usize>(__builtin_ctz(m)); }
VREL_INLINE usize last_bit(u32 m) noexcept { return static_cast<usize>(31 - __builtin_clz(m)); }
VREL_INLINE u32 mask16(__m128i eq) noexcept { return static_cast<u32>(_mm_movemask_epi8(eq)); }

// The helper carries the same target as its callers because an AVX2 intrinsic can't be inlined
// into a function compiled without that feature.
#define VREL_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

VREL_AVX2 u32 mask32(__m256i eq) noexcept { return static_cast<u32>(_mm256_movemask_epi8(eq)); }

}  // namespace

// Layout of a search over `len` >= 16 bytes at `p`, forward:
//   [p, p+16) unaligned | aligned blocks from the first 16-aligned address after p, 64 bytes a
//   step, then 16 | the last 16 bytes, unaligned (they may overlap blocks already scanned, which
//   held no match, so the first match in them is still the first).
Option<usize> memchr_sse2(u8 x, const u8* p, usize len) noexcept {
  if (len < 16) return forward_bytes(x, p, len);
  const __m128i rep = _mm_set1_epi8(static_cast<char>(x));
  u32 m = mask16(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), rep));
  if (m != 0) return first_bit(m);
  // Distance to the next aligned address, from 1 to 16. An address ending in 0x5 gives 11; an
  // aligned one gives 16, as that block was just tested. It never exceeds 16, so no byte is
  // skipped.
  usize i = 16 - (reinterpret_cast<uintptr_t>(p) & 15);
  for (; i + 64 <= len; i += 64) {
    const __m128i* b = reinterpret_cast<const __m128i*>(p + i);
    const __m128i e0 = _mm_cmpeq_epi8(_mm_load_si128(b), rep), e1 = _mm_cmpeq_epi8(_mm_load_si128(b + 1), rep);
    const __m128i e2 = _mm_cmpeq_epi8(_mm_load_si128(b + 2), rep), e3 = _mm_cmpeq_epi8(_mm_load_si128(b + 3), rep);
    // ORing the four compares leaves one branch per 64 bytes while nothing matches; the blocks are
    // told apart only after a hit.
    if (mask16(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3))) != 0) {
      if ((m = mask16(e0)) != 0) return i + first_bit(m);
      if ((m = mask16(e1)) != 0) return i + 16 + first_bit(m);
      if ((m = mask16(e2)) != 0) return i + 32 + first_bit(m);
      // The combined mask was nonzero and the first three were zero, so this one has a bit set.
      return i + 48 + first_bit(mask16(e3));
    }
  }
  for (; i + 16 <= len; i += 16) {
    m = mask16(_mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p + i)), rep));
    if (m != 0) return i + first_bit(m);
  }
  // Fewer than 16 bytes remain. With an aligned `p` and len 40, `i` stops at 32 and the load
  // covers 24 to 39, so bit 10 means index 34. Since len is at least 16, the load can't start
  // before `p`.
  if (i < len) {
    m = mask16(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + len - 16)), rep));
    if (m != 0) return len - 16 + first_bit(m);
  }
  return None;
}

// The mirror image: the last 16 bytes unaligned, aligned blocks downward from the last
// 16-aligned address before p+len, then the first 16 bytes unaligned.
Option<usize> memrchr_sse2(u8 x, const u8* p, usize len) noexcept {
  if (len < 16) return backward_bytes(x, p, len);
  const __m128i rep = _mm_set1_epi8(static_cast<char>(x));
  u32 m = mask16(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + len - 16)), rep));
  if (m != 0) return len - 16 + last_bit(m);
  // Drops 0 to 15 bytes, all covered by the unaligned test above. If p+len ends in 0x7, `end` is
  // len - 7; if it is already aligned, `end` is len and the last block is scanned again without
  // effect on the result.
  usize end = len - (reinterpret_cast<uintptr_t>(p + len) & 15);  // p+end is 16-aligned
  for (; end >= 64; end -= 64) {
    const __m128i* b = reinterpret_cast<const __m128i*>(p + end - 64);
    const __m128i e0 = _mm_cmpeq_epi8(_mm_load_si128(b), rep), e1 = _mm_cmpeq_epi8(_mm_load_si128(b + 1), rep);
    const __m128i e2 = _mm_cmpeq_epi8(_mm_load_si128(b + 2), rep), e3 = _mm_cmpeq_epi8(_mm_load_si128(b + 3), rep);
    if (mask16(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3))) != 0) {
      // Blocks are checked from the highest address down, so the match returned is the last one in
      // the buffer.
      if ((m = mask16(e3)) != 0) return end - 16 + last_bit(m);
      if ((m = mask16(e2)) != 0) return end - 32 + last_bit(m);
      if ((m = mask16(e1)) != 0) return end - 48 + last_bit(m);
      return end - 64 + last_bit(mask16(e0));
    }
  }
  for (; end >= 16; end -= 16) {
    m = mask16(_mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p + end - 16)), rep));
    if (m != 0) return end - 16 + last_bit(m);
  }
  // Bytes 0 to end-1 are untested. The load also takes in bytes from `end` up, but those held no
  // match, so the highest set bit still marks the last occurrence.
  if (end > 0) {
    m = mask16(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), rep));
    if (m != 0) return last_bit(m);
  }
  return None;
}

// The same layouts with 32-byte blocks, 128 bytes a step.
[[gnu::target("avx2")]] Option<usize> memchr_avx2(u8 x, const u8* p, usize len) noexcept {
  // Lengths 16 to 31 still get vector compares there; shorter ones reach the byte loop.
  if (len < 32) return memchr_sse2(x, p, len);
  const __m256i rep = _mm256_set1_epi8(static_cast<char>(x));
  u32 m = mask32(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), rep));
  if (m != 0) return first_bit(m);
  // From 1 to 32, at most the block just tested: an address that is 20 past a 32-byte boundary
  // gives 12. The aligned loads below fault if `p + i` is not a multiple of 32.
  usize i = 32 - (reinterpret_cast<uintptr_t>(p) & 31);
  for (; i + 128 <= len; i += 128) {
    const __m256i* b = reinterpret_cast<const __m256i*>(p + i);
    const __m256i e0 = _mm256_cmpeq_epi8(_mm256_load_si256(b), rep);
    const __m256i e1 = _mm256_cmpeq_epi8(_mm256_load_si256(b + 1), rep);
    const __m256i e2 = _mm256_cmpeq_epi8(_mm256_load_si256(b + 2), rep);
    const __m256i e3 = _mm256_cmpeq_epi8(_mm256_load_si256(b + 3), rep);
    if (mask32(_mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3))) != 0) {
      if ((m = mask32(e0)) != 0) return i + first_bit(m);
      if ((m = mask32(e1)) != 0) return i + 32 + first_bit(m);
      if ((m = mask32(e2)) != 0) return i + 64 + first_bit(m);
      return i + 96 + first_bit(mask32(e3));
    }
  }
  for (; i + 32 <= len; i += 32) {
    m = mask32(_mm256_cmpeq_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(p + i)), rep));
    if (m != 0) return i + first_bit(m);
  }
  // With an aligned `p` and len 70, `i` stops at 64 and the load covers 38 to 69.
  if (i < len) {
    m = mask32(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + len - 32)), rep));
    if (m != 0) return len - 32 + first_bit(m);
  }
  return None;
}

[[gnu::target("avx2")]] Option<usize> memrchr_avx2(u8 x, const u8* p, usize len) noexcept {
  if (len < 32) return memrchr_sse2(x, p, len);
  const __m256i rep = _mm256_set1_epi8(static_cast<char>(x));
  u32 m = mask32(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + len - 32)), rep));
  if (m != 0) return len - 32 + last_bit(m);
  // For len 100 and p+len 4 past a boundary, `end` is 96: too short for a 128-byte step, so three
  // single blocks finish the scan.
  usize end = len - (reinterpret_cast<uintptr_t>(p + len) & 31);  // p+end is 32-aligned
  for (; end >= 128; end -= 128) {
    const __m256i* b = reinterpret_cast<const __m256i*>(p + end - 128);
    const __m256i e0 = _mm256_cmpeq_epi8(_mm256_load_si256(b), rep);
    const __m256i e1 = _mm256_cmpeq_epi8(_mm256_load_si256(b + 1), rep);
    const __m256i e2 = _mm256_cmpeq_epi8(_mm256_load_si256(b + 2), rep);
    const __m256i e3 = _mm256_cmpeq_epi8(_mm256_load_si256(b + 3), rep);
    if (mask32(_mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3))) != 0) {
      if ((m = mask32(e3)) != 0) return end - 32 + last_bit(m);
      if ((m = mask32(e2)) != 0) return end - 64 + last_bit(m);
      if ((m = mask32(e1)) != 0) return end - 96 + last_bit(m);
      return end - 128 + last_bit(mask32(e0));
    }
  }
  for (; end >= 32; end -= 32) {
    m = mask32(_mm256_cmpeq_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(p + end - 32)), rep));
    if (m != 0) return end - 32 + last_bit(m);
  }
  // Reached with 1 to 31 bytes left at the front; len is at least 32, so a full load from `p`
  // stays in bounds.
  if (end > 0) {
    m = mask32(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), rep));
    if (m != 0) return last_bit(m);
  }
  return None;
}

#undef VREL_AVX2

}  // namespace vrel::slice_internal
