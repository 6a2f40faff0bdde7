// A slow, independent UTF-8 checker for comparisons: it decides each sequence by the range of
// scalars its bytes could still encode, not by a table of first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vrel_test {

struct RefOutcome {
  bool ok;
  size_t valid_up_to;
  std::optional<uint8_t> error_len;
};

// Whether the m bytes at p begin the encoding of some scalar; `complete` when they are one.
inline bool ref_prefix(const uint8_t* p, size_t m, bool& complete) {
  const uint8_t b = p[0];
  size_t k;
  uint32_t bits;
  if (b < 0x80) k = 1, bits = b;
  else if ((b & 0xE0) == 0xC0) k = 2, bits = b & 0x1F;
  else if ((b & 0xF0) == 0xE0) k = 3, bits = b & 0x0F;
  else if ((b & 0xF8) == 0xF0) k = 4, bits = b & 0x07;
  else return false;
  if (m > k) return false;
  for (size_t i = 1; i < m; ++i) {
    if ((p[i] & 0xC0) != 0x80) return false;
    bits = (bits << 6) | (p[i] & 0x3F);
  }
  const size_t missing = 6 * (k - m);
  const uint32_t lo = bits << missing, hi = (bits << missing) | ((1u << missing) - 1);
  const uint32_t min_of[5] = {0, 0, 0x80, 0x800, 0x10000};
  const uint32_t max_of[5] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
  const uint32_t a = lo > min_of[k] ? lo : min_of[k], z = hi < max_of[k] ? hi : max_of[k];
  if (a > z) return false;
  if (k == 3 && a >= 0xD800 && z <= 0xDFFF) return false;  // only surrogates left
  complete = m == k;
  return true;
}

inline RefOutcome ref_validate(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    size_t m = 0;
    bool complete = false;
    while (i + m < n && m < 4) {
      bool c = false;
      if (!ref_prefix(p + i, m + 1, c)) break;
      ++m;
      complete = c;
      if (c) break;
    }
    if (complete) {
      i += m;
      continue;
    }
    if (m > 0 && i + m == n) return {false, i, std::nullopt};  // cut off by the end
    return {false, i, static_cast<uint8_t>(m == 0 ? 1 : m)};
  }
  return {true, n, std::nullopt};
}

}  // namespace vrel_test
