// The two readers of the compressed property tables.
//
// Skip list (`SHORT_OFFSET_RUNS`, `OFFSETS`). The code space is written as alternating run
// lengths from U+0000 (outside the set, inside, outside, ...), one byte each in `OFFSETS`. A
// length that does not fit a byte ends a *run*: each run has a u32 header
//
//   bits 31..21  index into OFFSETS of the run's first length
//   bits 20..0   code point where the run ends (= where the next run begins)
//
// Headers are strictly increasing; the first run begins at U+0000 and the last ends above
// U+10FFFF. A run's last length is never read: whatever lies past the others is that length's.
// A length at an even index of `OFFSETS` covers characters outside the set, at an odd index
// characters inside, counted over the whole array so runs need not restart the parity.
//
// Bitset (`BITSET_CHUNKS_MAP`, `BITSET_INDEX_CHUNKS`, `BITSET_CANONICAL`, `BITSET_MAPPING`). The
// code space is cut into 64-bit words, 16 words to a chunk of 1024 code points:
//
//   chunk  = BITSET_CHUNKS_MAP[c >> 10]          (past the map: not in the set)
//   index  = BITSET_INDEX_CHUNKS[chunk][(c >> 6) & 15]
//   word   = BITSET_CANONICAL[index]             when index < the canonical count, else
//            (real, t) = BITSET_MAPPING[index - canonical count]
//            word = BITSET_CANONICAL[real], inverted when t & 0x40, then shifted right
//            (t & 0x80) or rotated left (else) by t & 63
//   answer = bit c & 63 of word
#pragma once

#include "vrel/core/types.h"

#include <bit>
#include <type_traits>

namespace vrel::unicode::unicode_internal {

inline constexpr u32 MAX_SCALAR = 0x10FFFF;

// The sum of eight bytes: added pairwise into 16-bit lanes, then the lanes summed by a multiply
// (at most 8 * 255, so no lane carries into the next).
inline u32 sum8(const u8* p) noexcept {
  u64 x;
  __builtin_memcpy(&x, p, 8);
  u64 pairs = (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull);
  return static_cast<u32>((pairs * 0x0001000100010001ull) >> 48);
}

template <usize RUNS, usize OFFS>
constexpr bool skip_search(u32 c, const u32 (&short_offset_runs)[RUNS], const u8 (&offsets)[OFFS]) noexcept {
  // Not a scalar: in no set. (Also keeps `c << 11` exact and the run index in range.)
  if (c > MAX_SCALAR) return false;

  // The run holding c: the first header whose end lies above c (a run's end code point belongs
  // to the next run). Comparing headers shifted left by 11 compares their code points alone.
  u32 key = c << 11;
  usize lo = 0;
  usize size = RUNS;
  while (size > 1) {
    usize half = size / 2;
    if ((short_offset_runs[lo + half] << 11) <= key) lo += half;
    size -= half;
  }
  usize run = lo + ((short_offset_runs[lo] << 11) <= key ? 1 : 0);

  usize offset_idx = short_offset_runs[run] >> 21;
  usize end = run + 1 < RUNS ? short_offset_runs[run + 1] >> 21 : OFFS;
  u32 base = run > 0 ? short_offset_runs[run - 1] & 0x1FFFFF : 0;
  u32 total = c - base;
  u32 prefix_sum = 0;
  // Some runs are hundreds of offsets long, so the walk first strides over eight offsets at a
  // time while their sum keeps it at or below `total` (no offset among them can end the walk:
  // the prefix sums only grow), then finishes one by one.
  if (!std::is_constant_evaluated()) {
    while (offset_idx + 8 < end) {
      u32 block = sum8(offsets + offset_idx);
      if (prefix_sum + block > total) break;
      prefix_sum += block;
      offset_idx += 8;
    }
  }
  for (usize i = offset_idx; i + 1 < end; ++i) {
    prefix_sum += offsets[i];
    if (prefix_sum > total) break;
    ++offset_idx;
  }
  return (offset_idx & 1) != 0;
}

template <usize CHUNKS, usize INDEX_CHUNKS, usize CANONICAL, usize MAPPED>
constexpr bool bitset_search(u32 c, const u8 (&chunks_map)[CHUNKS], const u8 (&index_chunks)[INDEX_CHUNKS][16],
                             const u64 (&canonical)[CANONICAL], const u8 (&mapping)[MAPPED][2]) noexcept {
  u32 chunk_map_idx = c >> 10;
  if (chunk_map_idx >= CHUNKS) return false;
  usize idx = index_chunks[chunks_map[chunk_map_idx]][(c >> 6) & 15];
  u64 word;
  if (idx < CANONICAL) {
    word = canonical[idx];
  } else {
    const u8* m = mapping[idx - CANONICAL];
    word = canonical[m[0]];
    u8 t = m[1];
    if (t & 0x40) word = ~word;
    int amount = t & 63;
    word = (t & 0x80) ? word >> amount : std::rotl(word, amount);
  }
  return ((word >> (c & 63)) & 1) != 0;
}

}  // namespace vrel::unicode::unicode_internal
