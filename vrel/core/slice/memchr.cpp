#include "vrel/core/slice/memchr.h"

#include <cstdint>

namespace vrel::slice {

namespace {

constexpr u64 LO = 0x0101010101010101ULL;
constexpr u64 HI = 0x8080808080808080ULL;

// Non-zero exactly when some byte of `w` is zero: subtracting 1 from every byte sets the top
// bit of a byte that was 0 (or that a borrow reached, which needs a zero byte below it), and
// `& ~w` drops the bytes whose own top bit was set.
VREL_INLINE bool contains_zero_byte(u64 w) noexcept { return ((w - LO) & ~w & HI) != 0; }

VREL_INLINE u64 load_word(const u8* p) noexcept {
  u64 w;
  __builtin_memcpy(&w, p, 8);
  return w;
}

// Bytes from `p` to the next 8-aligned address.
VREL_INLINE usize align_offset(const u8* p) noexcept { return (8 - (reinterpret_cast<uintptr_t>(p) & 7)) & 7; }

VREL_INLINE Option<usize> forward_bytes(u8 x, const u8* p, usize from, usize to) noexcept {
  for (usize i = from; i < to; ++i)
    if (p[i] == x) return i;
  return None;
}

VREL_INLINE Option<usize> backward_bytes(u8 x, const u8* p, usize from, usize to) noexcept {
  for (usize i = to; i > from; --i)
    if (p[i - 1] == x) return i - 1;
  return None;
}

}  // namespace

Option<usize> memchr(u8 x, Slice<u8> text) noexcept {
  const u8* p = text.data();
  const usize len = text.len();
  if (len < 16) return forward_bytes(x, p, 0, len);

  usize offset = align_offset(p);
  if (offset > 0) {
    if (Option<usize> i = forward_bytes(x, p, 0, offset)) return i;
  }
  const u64 repeated = x * LO;
  while (offset <= len - 16) {
    const u64 u = load_word(p + offset) ^ repeated;
    const u64 v = load_word(p + offset + 8) ^ repeated;
    if (contains_zero_byte(u) || contains_zero_byte(v)) break;
    offset += 16;
  }
  return forward_bytes(x, p, offset, len);
}

Option<usize> memrchr(u8 x, Slice<u8> text) noexcept {
  const u8* p = text.data();
  const usize len = text.len();
  // head [0, min_aligned) | body of 16-byte blocks [min_aligned, max_aligned) | tail
  usize min_aligned = align_offset(p);
  if (min_aligned > len) min_aligned = len;
  const usize max_aligned = len - (len - min_aligned) % 16;

  if (Option<usize> i = backward_bytes(x, p, max_aligned, len)) return i;

  const u64 repeated = x * LO;
  usize offset = max_aligned;
  while (offset > min_aligned) {
    const u64 u = load_word(p + offset - 16) ^ repeated;
    const u64 v = load_word(p + offset - 8) ^ repeated;
    if (contains_zero_byte(u) || contains_zero_byte(v)) break;
    offset -= 16;
  }
  return backward_bytes(x, p, 0, offset);
}

}  // namespace vrel::slice
