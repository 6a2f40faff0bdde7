// The control bytes of the hash table and the 16-byte groups they are scanned in.
//
// One control byte per bucket:
//   EMPTY    0b1111_1111  never held an element since the last rehash: a probe stops here;
//   DELETED  0b1000_0000  held one that was removed (a tombstone): a probe goes on past it;
//   FULL     0b0hhh_hhhh  holds an element whose hash has h2 = hhh_hhhh in its top 7 bits.
// The top bit tells FULL from the two special bytes; the low bit tells EMPTY from DELETED.
// The array has `buckets + GROUP_WIDTH` bytes: the last GROUP_WIDTH repeat the first ones (for
// tables smaller than a group, bytes `buckets .. GROUP_WIDTH` stay EMPTY and the repeat starts
// at GROUP_WIDTH), so a group may be loaded at any bucket index without wrapping.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <bit>
#include <cstring>

#if !defined(__SSE2__)
#error "the hash table scans its control bytes with SSE2"
#endif

namespace vrel::collections::hash_map_internal {

inline constexpr usize GROUP_WIDTH = 16;
inline constexpr u8 EMPTY = 0xFF;
inline constexpr u8 DELETED = 0x80;

VREL_INLINE constexpr bool is_full(u8 ctrl) noexcept { return (ctrl & 0x80) == 0; }
// For a special byte (EMPTY or DELETED): whether it is EMPTY.
VREL_INLINE constexpr bool special_is_empty(u8 ctrl) noexcept { return (ctrl & 0x01) != 0; }
// The 7 hash bits kept in the control byte: the top ones, since the low ones pick the bucket.
VREL_INLINE constexpr u8 h2(u64 hash) noexcept { return static_cast<u8>(hash >> 57); }

// One bit per byte of a group, bit i for byte i.
class BitMask {
 public:
  constexpr explicit BitMask(u32 bits) noexcept : bits_(static_cast<u16>(bits)) {}
  constexpr bool any() const noexcept { return bits_ != 0; }
  constexpr usize lowest() const noexcept { return static_cast<usize>(std::countr_zero(bits_)); }
  constexpr void remove_lowest() noexcept { bits_ = static_cast<u16>(bits_ & (bits_ - 1)); }
  // Unset bits below the lowest set one (GROUP_WIDTH when none is set).
  constexpr usize trailing_zeros() const noexcept { return static_cast<usize>(std::countr_zero(bits_)); }
  // Unset bits above the highest set one (GROUP_WIDTH when none is set).
  constexpr usize leading_zeros() const noexcept { return static_cast<usize>(std::countl_zero(bits_)); }

 private:
  u16 bits_;
};

class Group {
  typedef char Bytes __attribute__((vector_size(16)));

 public:
  // Any 16 bytes.
  VREL_INLINE static Group load(const u8* p) noexcept {
    Group g;
    std::memcpy(&g.v_, p, GROUP_WIDTH);
    return g;
  }
  // 16 bytes at a 16-aligned address.
  VREL_INLINE static Group load_aligned(const u8* p) noexcept {
    Group g;
    g.v_ = *reinterpret_cast<const Bytes*>(__builtin_assume_aligned(p, GROUP_WIDTH));
    return g;
  }

  VREL_INLINE BitMask match_byte(u8 b) const noexcept {
    const char c = static_cast<char>(b);
    const Bytes splat = {c, c, c, c, c, c, c, c, c, c, c, c, c, c, c, c};
    return BitMask(static_cast<u32>(__builtin_ia32_pmovmskb128(v_ == splat)));
  }
  VREL_INLINE BitMask match_empty() const noexcept { return match_byte(EMPTY); }
  // The top bit: EMPTY and DELETED bytes.
  VREL_INLINE BitMask match_empty_or_deleted() const noexcept {
    return BitMask(static_cast<u32>(__builtin_ia32_pmovmskb128(v_)));
  }
  VREL_INLINE BitMask match_full() const noexcept {
    return BitMask(~static_cast<u32>(__builtin_ia32_pmovmskb128(v_)) & 0xFFFFu);
  }

 private:
  Bytes v_;
};

// The control bytes of a table that has never allocated: one group of EMPTY, never written.
alignas(GROUP_WIDTH) inline constexpr u8 EMPTY_GROUP[GROUP_WIDTH] = {
    EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY};

}  // namespace vrel::collections::hash_map_internal
