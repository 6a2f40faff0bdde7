#include "vrel/core/slice/memchr.h"

#include <cstdint>

namespace vrel::slice {

namespace {

constexpr u64 LO = 0x0101010101010101ULL;
[[maybe_unused]] constexpr u64 HI = 0x8080808080808080ULL;  // (the vector form reads these bits directly)

// A word w has a zero byte exactly when (w - LO) & ~w & HI is non-zero: subtracting 1 from every
// byte sets the top bit of a byte that was 0 (or that a borrow reached, which needs a zero byte
// below it), and `& ~w` drops the bytes whose own top bit was set.
// Whether either of the two words at `p` (16 bytes) contains `x`: the zero-byte test on
// (word ^ repeated x) for both words at once, one word in each 64-bit lane of a vector
// register, so the two tests cost one set of instructions.
typedef u64 Words2 __attribute__((vector_size(16), aligned(1)));
typedef char Bytes16 __attribute__((vector_size(16)));

VREL_INLINE Words2 load_two_words(const u8* p) noexcept {
  Words2 w;
  __builtin_memcpy(&w, p, 16);
  return w;
}
// The zero-byte test for both words of a block, before the final `& HI`: the block may hold `x`
// when any byte's top bit is set.
VREL_INLINE Words2 zero_byte_bits(Words2 w, Words2 repeated) noexcept {
  const Words2 lo = {LO, LO};
  const Words2 d = w ^ repeated;
  return (d - lo) & ~d;
}
VREL_INLINE bool any_bit(Words2 t) noexcept {
#if defined(__SSE2__)
  // The byte mask instruction reads exactly the top bit of every byte: the `& HI`.
  return __builtin_ia32_pmovmskb128(reinterpret_cast<Bytes16>(t)) != 0;
#else
  return ((t[0] | t[1]) & HI) != 0;
#endif
}
VREL_INLINE bool block_may_contain(const u8* p, Words2 repeated) noexcept {
  return any_bit(zero_byte_bits(load_two_words(p), repeated));
}
// Four blocks at once (a cheaper loop over long texts); a hit is then found block by block.
VREL_INLINE bool four_blocks_may_contain(const u8* p, Words2 repeated) noexcept {
  return any_bit(zero_byte_bits(load_two_words(p), repeated) | zero_byte_bits(load_two_words(p + 16), repeated) |
                 zero_byte_bits(load_two_words(p + 32), repeated) | zero_byte_bits(load_two_words(p + 48), repeated));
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
  const Words2 repeated = {x * LO, x * LO};
  while (len - offset >= 64 && !four_blocks_may_contain(p + offset, repeated)) offset += 64;
  while (offset <= len - 16) {
    if (block_may_contain(p + offset, repeated)) break;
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

  const Words2 repeated = {x * LO, x * LO};
  usize offset = max_aligned;
  while (offset - min_aligned >= 64 && !four_blocks_may_contain(p + offset - 64, repeated)) offset -= 64;
  while (offset > min_aligned) {
    if (block_may_contain(p + offset - 16, repeated)) break;
    offset -= 16;
  }
  return backward_bytes(x, p, 0, offset);
}

}  // namespace vrel::slice
