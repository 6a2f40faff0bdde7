// `Big32x40`: an unsigned integer of at most 1280 bits in 40 limbs of 32 bits, on the stack.
// The exact arithmetic behind the slow float conversions.
//
//   vrel::num::bignum::Big32x40 x = vrel::num::bignum::Big32x40::from_u64(1234);
//   x.mul_pow5(20).mul_pow2(7);     // x = 1234 * 5^20 * 2^7
//
// `size` is one more than the index of the highest limb that may be non-zero; limbs at and
// above it are always zero (it may overstate: a limb below it can be zero too). Every
// operation that would need a 41st limb panics through the bounds check of its limb index,
// so callers keep inputs within range. Nothing allocates.
//
// The limb count is a template parameter so that text-to-float conversion can use a wider
// instance (`Big32xN<N>`) with the same operations; `Big32x40` is the 40-limb one.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/num/float_assert.h"
#include "vrel/core/panicking.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

#include <bit>
#include <compare>
#include <cstring>
#include <type_traits>

namespace vrel::num::bignum {

// Limb primitives on u32 with a double-width intermediate.
struct FullOps {
  // a + b + carry -> (carry out, sum).
  static constexpr void full_add(u32 a, u32 b, bool carry, bool& carry_out, u32& sum) noexcept {
    u64 s = u64(a) + b + carry;
    carry_out = s >> 32;
    sum = static_cast<u32>(s);
  }
  // a * b + carry -> (high, low).
  static constexpr void full_mul(u32 a, u32 b, u32 carry, u32& hi, u32& lo) noexcept {
    u64 p = u64(a) * b + carry;
    hi = static_cast<u32>(p >> 32);
    lo = static_cast<u32>(p);
  }
  // a * b + c + carry -> (high, low); never overflows 64 bits.
  static constexpr void full_mul_add(u32 a, u32 b, u32 c, u32 carry, u32& hi, u32& lo) noexcept {
    u64 p = u64(a) * b + c + carry;
    hi = static_cast<u32>(p >> 32);
    lo = static_cast<u32>(p);
  }
  // (borrow * 2^32 + a) / d -> (quotient, remainder); requires borrow < d.
  static constexpr void full_div_rem(u32 a, u32 d, u32 borrow, u32& q, u32& r) noexcept {
    u64 n = (u64(borrow) << 32) | a;
    q = static_cast<u32>(n / d);
    r = static_cast<u32>(n % d);
  }
};

namespace bignum_internal {
// "assertion failed: digits < N" for the instance's limb count N.
template <usize N>
struct DigitsMessage {
  char text[48] = {};
  usize len = 0;
  constexpr DigitsMessage() {
    const char* p = "assertion failed: digits < ";
    while (*p) text[len++] = *p++;
    char d[20];
    usize n = 0;
    usize v = N;
    do {
      d[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n) text[len++] = d[--n];
  }
};
template <usize N>
inline constexpr DigitsMessage<N> DIGITS_MESSAGE{};
}  // namespace bignum_internal

template <usize N>
class Big32xN {
 public:
  static constexpr usize LIMBS = N;

  // Zero.
  constexpr Big32xN() noexcept : size_(1), base_{} {}

  static constexpr Big32xN from_small(u32 d) noexcept {
    Big32xN b;
    b.base_[0] = d;
    b.size_ = 1;
    return b;
  }
  static constexpr Big32xN from_u64(u64 v) noexcept {
    Big32xN b;
    usize sz = 0;
    while (v > 0) {
      b.base_[sz++] = static_cast<u32>(v);
      v >>= 32;
    }
    b.size_ = sz;
    return b;
  }

  // The limbs below `size`, least significant first.
  constexpr Slice<u32> digits() const noexcept { return Slice<u32>(base_, size_); }
  constexpr usize size() const noexcept { return size_; }
  // All limbs (those at and above `size` are zero).
  constexpr const u32* base() const noexcept { return base_; }

  constexpr bool get_bit(usize i) const {
    return (limb(i / 32) >> (i % 32)) & 1;
  }
  constexpr bool is_zero() const noexcept {
    for (usize i = 0; i < size_; ++i)
      if (base_[i] != 0) return false;
    return true;
  }
  // Position of the highest set bit plus one; 0 for zero.
  constexpr usize bit_length() const noexcept {
    usize i = size_;
    while (i > 0 && base_[i - 1] == 0) --i;
    if (i == 0) return 0;
    return i * 32 - static_cast<usize>(__builtin_clz(base_[i - 1]));
  }

  constexpr Big32xN& add(const Big32xN& other) {
    usize sz = size_ > other.size_ ? size_ : other.size_;
    // Two limbs at a time; with an odd count the top pair's upper limbs are zero and take the
    // carry, as a new limb would.
    u64 carry = 0;
    for (usize w = 0; w < (sz + 1) / 2; ++w) {
      const u128 t = u128(pair(base_, w)) + pair(other.base_, w) + carry;
      set_pair(base_, w, static_cast<u64>(t));
      carry = static_cast<u64>(t >> 64);
    }
    if (sz % 2 == 1) {
      if (base_[sz] != 0) ++sz;
    } else if (carry) {
      limb_mut(sz) = 1;
      ++sz;
    }
    size_ = sz;
    return *this;
  }
  constexpr Big32xN& add_small(u32 d) {
    bool carry;
    FullOps::full_add(base_[0], d, false, carry, base_[0]);
    usize i = 1;
    while (carry) {
      u32& l = limb_mut(i);
      FullOps::full_add(l, 0, true, carry, l);
      ++i;
    }
    if (i > size_) size_ = i;
    return *this;
  }
  // self - other; `other` must not be larger ("assertion failed: noborrow").
  constexpr Big32xN& sub(const Big32xN& other) {
    usize sz = size_ > other.size_ ? size_ : other.size_;
    // Two limbs at a time (the limbs above both sizes are zero on both sides).
    u64 borrow = 0;
    for (usize w = 0; w < (sz + 1) / 2; ++w) {
      const u128 t = u128(pair(base_, w)) - pair(other.base_, w) - borrow;
      set_pair(base_, w, static_cast<u64>(t));
      borrow = static_cast<u64>(t >> 64) & 1;
    }
    const bool noborrow = borrow == 0;
    VREL_ASSERT(noborrow);
    size_ = sz;
    return *this;
  }
  constexpr Big32xN& mul_small(u32 d) {
    // Two limbs at a time: the products are independent, only the carry runs through.
    u64 carry = 0;
    const usize words = (size_ + 1) / 2;  // (held in a register: the stores may alias size_)
    for (usize w = 0; w < words; ++w) {
      const u128 t = u128(pair(base_, w)) * d;
      const u64 lo = static_cast<u64>(t) + carry;
      carry = static_cast<u64>(t >> 64) + (lo < carry);
      set_pair(base_, w, lo);
    }
    // The carry out of the top limb: already in place above it when the count is odd.
    if (size_ % 2 == 1) {
      if (base_[size_] != 0) ++size_;
    } else if (carry > 0) {
      limb_mut(size_) = static_cast<u32>(carry);
      ++size_;
    }
    return *this;
  }
  constexpr Big32xN& mul_pow2(usize bits) {
    usize digits = bits / 32;
    unsigned rest = static_cast<unsigned>(bits % 32);
    if (VREL_UNLIKELY(!(digits < N)))
      panicking::panic(Str::from_raw_parts(bignum_internal::DIGITS_MESSAGE<N>.text, bignum_internal::DIGITS_MESSAGE<N>.len),
                       Location{});
    // Whole limbs first, from the top so nothing is overwritten before it moves.
    for (usize i = size_; i-- > 0;) limb_mut(i + digits) = base_[i];
    for (usize i = 0; i < digits && i < size_ + digits; ++i) base_[i] = 0;
    usize sz = size_ + digits;
    if (rest > 0 && size_ > 0) {
      u32 overflow = base_[sz - 1] >> (32 - rest);
      if (overflow > 0) {
        limb_mut(sz) = overflow;
      }
      for (usize i = sz - 1; i > digits; --i) base_[i] = (base_[i] << rest) | (base_[i - 1] >> (32 - rest));
      base_[digits] <<= rest;
      if (overflow > 0) ++sz;
    }
    size_ = sz;
    return *this;
  }
  constexpr Big32xN& mul_pow5(usize e) {
    constexpr u32 POW5_13 = 1220703125;  // the largest power of five in a limb
    while (e >= 13) {
      mul_small(POW5_13);
      e -= 13;
    }
    u32 rest = 1;
    for (usize i = 0; i < e; ++i) rest *= 5;
    mul_small(rest);
    return *this;
  }
  // self * other, where `other` is given by its limbs, least significant first.
  constexpr Big32xN& mul_digits(Slice<u32> other) {
    u32 ret[N] = {};
    usize retsz;
    if (size_ < other.len())
      retsz = mul_inner(ret, Slice<u32>(base_, size_), other);
    else
      retsz = mul_inner(ret, other, Slice<u32>(base_, size_));
    for (usize i = 0; i < N; ++i) base_[i] = ret[i];
    size_ = retsz;
    return *this;
  }
  // Divides in place by `other` (> 0, "assertion failed: other > 0") and returns the remainder.
  constexpr u32 div_rem_small(u32 other) {
    VREL_ASSERT(other > 0);
    u32 borrow = 0;
    for (usize i = size_; i-- > 0;) FullOps::full_div_rem(base_[i], other, borrow, base_[i], borrow);
    return borrow;
  }
  // q = self / d, r = self % d by binary long division.
  constexpr void div_rem(const Big32xN& d, Big32xN& q, Big32xN& r) const {
    VREL_ASSERT(!d.is_zero());
    for (usize i = 0; i < N; ++i) q.base_[i] = r.base_[i] = 0;
    r.size_ = d.size_;
    q.size_ = 1;
    bool q_is_zero = true;
    for (usize i = bit_length(); i-- > 0;) {
      r.mul_pow2(1);
      r.base_[0] |= static_cast<u32>(get_bit(i));
      if (r.cmp(d) != std::strong_ordering::less) {
        r.sub(d);
        usize digit = i / 32;
        q.base_[digit] |= 1u << (i % 32);
        if (q_is_zero) {
          q.size_ = digit + 1;
          q_is_zero = false;
        }
      }
    }
    r.size_ = d.size_;
  }

  constexpr bool operator==(const Big32xN& o) const noexcept {
    for (usize i = 0; i < N; ++i)
      if (base_[i] != o.base_[i]) return false;
    return true;
  }
  constexpr std::strong_ordering cmp(const Big32xN& o) const noexcept {
    usize sz = size_ > o.size_ ? size_ : o.size_;
    for (usize i = sz; i-- > 0;)
      if (base_[i] != o.base_[i]) return base_[i] < o.base_[i] ? std::strong_ordering::less : std::strong_ordering::greater;
    return std::strong_ordering::equal;
  }
  constexpr std::strong_ordering operator<=>(const Big32xN& o) const noexcept { return cmp(o); }
  constexpr Big32xN clone() const noexcept { return *this; }

 private:
  static_assert(N % 2 == 0, "limbs are processed in pairs");
  // Limbs 2w and 2w + 1 as one 64-bit word, and back (one load or store each on a
  // little-endian machine).
  static constexpr u64 pair(const u32* b, usize w) noexcept {
    if (std::is_constant_evaluated() || std::endian::native != std::endian::little)
      return u64(b[2 * w]) | (u64(b[2 * w + 1]) << 32);
    u64 v;
    std::memcpy(&v, b + 2 * w, 8);
    return v;
  }
  static constexpr void set_pair(u32* b, usize w, u64 v) noexcept {
    if (std::is_constant_evaluated() || std::endian::native != std::endian::little) {
      b[2 * w] = static_cast<u32>(v);
      b[2 * w + 1] = static_cast<u32>(v >> 32);
    } else {
      std::memcpy(b + 2 * w, &v, 8);
    }
  }
  // (The failure path is out of line so that no `Location` is built on the way.)
  constexpr u32 limb(usize i) const {
    if (VREL_UNLIKELY(i >= N)) num_internal::index_failed(i, N);
    return base_[i];
  }
  constexpr u32& limb_mut(usize i) {
    if (VREL_UNLIKELY(i >= N)) num_internal::index_failed(i, N);
    return base_[i];
  }
  // Schoolbook product of aa (the shorter, outer loop) and bb into ret; returns its size.
  static constexpr usize mul_inner(u32 (&ret)[N], Slice<u32> aa, Slice<u32> bb) {
    usize retsz = 0;
    for (usize i = 0; i < aa.len(); ++i) {
      u32 a = aa.get_unchecked(i);
      if (a == 0) continue;
      usize sz = bb.len();
      u32 carry = 0;
      for (usize j = 0; j < bb.len(); ++j) {
        u32& slot = at(ret, i + j);
        FullOps::full_mul_add(a, bb.get_unchecked(j), slot, carry, carry, slot);
      }
      if (carry > 0) {
        at(ret, i + sz) = carry;
        ++sz;
      }
      if (retsz < i + sz) retsz = i + sz;
    }
    return retsz;
  }
  static constexpr u32& at(u32 (&a)[N], usize i) {
    if (VREL_UNLIKELY(i >= N)) num_internal::index_failed(i, N);
    return a[i];
  }

  usize size_;
  u32 base_[N];
};

using Big32x40 = Big32xN<40>;

namespace bignum_internal {
VREL_API fmt::Result debug_limbs(const u32* base, usize size, fmt::Formatter& f);
}

}  // namespace vrel::num::bignum

// "0x" + the highest used limb in lower-case hexadecimal, then "_" + 8 hexadecimal digits for
// every lower limb: 2^32 + 5 is 0x1_00000005.
template <vrel::usize N>
struct vrel::fmt::Debug<vrel::num::bignum::Big32xN<N>> {
  static fmt::Result fmt(const num::bignum::Big32xN<N>& b, fmt::Formatter& f) {
    return num::bignum::bignum_internal::debug_limbs(b.base(), b.size(), f);
  }
};
