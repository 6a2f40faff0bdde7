// SipHash, the keyed hash function of the library: SipHash-1-3 (`SipHasher13`, the one behind
// `DefaultHasher`) and SipHash-2-4 (`SipHasher24`, also named `SipHasher`), as published by
// Aumasson and Bernstein ("SipHash: a fast short-input PRF", 2012).
//
//   vrel::hash::SipHasher13 h(k0, k1);      // a 128-bit key
//   h.write(bytes, n);  h.write_u64(x);  vrel::u64 out = h.finish();
//
// The message is taken in 8-byte little-endian words; bytes that do not fill a word wait in
// `tail` until more arrive or the hash is finished, and the last word carries the length in
// its top byte. Feeding the same bytes in any split into `write` calls gives the same hash,
// and the integer writes feed the integer's little-endian bytes. `finish` leaves the hasher as
// it was, so more bytes may follow. The hashers are plain values: nothing allocates, blocks or
// panics.
//
// Layout of `sip::Hasher` (fields in this order): `k0`, `k1` (the key), `length` (bytes fed so
// far), `state` (the four words, stored as v0, v2, v1, v3), `tail` (up to 7 bytes not yet
// compressed, little-endian, the first byte lowest), `ntail` (how many bytes of `tail` are
// valid, 0 to 7).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/hash/hash.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <bit>
#include <cstring>

namespace vrel::hash {

namespace sip {

// The four state words, in the order the published code declares them.
struct State {
  u64 v0;
  u64 v2;
  u64 v1;
  u64 v3;
  constexpr bool operator==(const State&) const = default;
};

// One SipRound.
VREL_INLINE constexpr void compress(State& s) noexcept {
  s.v0 += s.v1;
  s.v1 = std::rotl(s.v1, 13);
  s.v1 ^= s.v0;
  s.v0 = std::rotl(s.v0, 32);
  s.v2 += s.v3;
  s.v3 = std::rotl(s.v3, 16);
  s.v3 ^= s.v2;
  s.v0 += s.v3;
  s.v3 = std::rotl(s.v3, 21);
  s.v3 ^= s.v0;
  s.v2 += s.v1;
  s.v1 = std::rotl(s.v1, 17);
  s.v1 ^= s.v2;
  s.v2 = std::rotl(s.v2, 32);
}

// One compression round per message word, three finalization rounds.
struct Sip13Rounds {
  VREL_INLINE static constexpr void c_rounds(State& s) noexcept { compress(s); }
  VREL_INLINE static constexpr void d_rounds(State& s) noexcept {
    compress(s);
    compress(s);
    compress(s);
  }
};

// Two compression rounds per message word, four finalization rounds.
struct Sip24Rounds {
  VREL_INLINE static constexpr void c_rounds(State& s) noexcept {
    compress(s);
    compress(s);
  }
  VREL_INLINE static constexpr void d_rounds(State& s) noexcept {
    compress(s);
    compress(s);
    compress(s);
    compress(s);
  }
};

namespace sip_internal {
VREL_INLINE u64 load_le64(const u8* p) noexcept {
  u64 x;
  std::memcpy(&x, p, 8);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  return x;
}
// The first `n` bytes at `p` (n < 8) as a little-endian number, with at most three loads and
// never a byte past `p + n`.
VREL_INLINE u64 load_le_partial(const u8* p, usize n) noexcept {
  u64 out = 0;
  usize i = 0;
  if (n >= 4) {
    u32 w;
    std::memcpy(&w, p, 4);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
    out = w;
    i = 4;
  }
  if (i + 1 < n) {
    u16 w;
    std::memcpy(&w, p + i, 2);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap16(w);
    out |= static_cast<u64>(w) << (8 * i);
    i += 2;
  }
  if (i < n) out |= static_cast<u64>(p[i]) << (8 * i);
  return out;
}
}  // namespace sip_internal

// SipHash with the rounds `S` (`Sip13Rounds` or `Sip24Rounds`).
template <class S>
class Hasher : public HasherOps<Hasher<S>> {
 public:
  constexpr Hasher(u64 key0, u64 key1) noexcept
      : k0_(key0),
        k1_(key1),
        length_(0),
        state_{key0 ^ 0x736f6d6570736575, key0 ^ 0x6c7967656e657261, key1 ^ 0x646f72616e646f6d,
               key1 ^ 0x7465646279746573},
        tail_(0),
        ntail_(0) {}

  // Back to the state right after construction with the same key.
  constexpr void reset() noexcept { *this = Hasher(k0_, k1_); }

  void write(const u8* msg, usize len) noexcept {
    length_ += len;
    usize needed = 0;
    if (ntail_ != 0) {
      // Complete the waiting word first.
      needed = 8 - ntail_;
      tail_ |= sip_internal::load_le_partial(msg, len < needed ? len : needed) << (8 * ntail_);
      if (len < needed) {
        ntail_ += len;
        return;
      }
      absorb(tail_);
      ntail_ = 0;
    }
    const usize rest = len - needed;
    const usize left = rest & 7;
    const u8* p = msg + needed;
    const u8* const end = p + (rest - left);
    // (The words stay in registers through the loop, not in the object.)
    State s = state_;
    for (; p != end; p += 8) {
      const u64 m = sip_internal::load_le64(p);
      s.v3 ^= m;
      S::c_rounds(s);
      s.v0 ^= m;
    }
    state_ = s;
    tail_ = sip_internal::load_le_partial(p, left);
    ntail_ = left;
  }

  // The integer writes take the integer's bytes without going through memory.
  void write_u8(u8 x) noexcept { short_write<1>(x); }
  void write_u16(u16 x) noexcept { short_write<2>(x); }
  void write_u32(u32 x) noexcept { short_write<4>(x); }
  void write_u64(u64 x) noexcept { short_write<8>(x); }
  void write_usize(usize x) noexcept { short_write<8>(x); }
  void write_u128(u128 x) noexcept {
    short_write<8>(static_cast<u64>(x));
    short_write<8>(static_cast<u64>(x >> 64));
  }

  constexpr u64 finish() const noexcept {
    const u64 b = (static_cast<u64>(length_ & 0xff) << 56) | tail_;
    State s = state_;
    s.v3 ^= b;
    S::c_rounds(s);
    s.v0 ^= b;
    s.v2 ^= 0xff;
    S::d_rounds(s);
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  }

  constexpr u64 k0() const noexcept { return k0_; }
  constexpr u64 k1() const noexcept { return k1_; }
  constexpr usize length() const noexcept { return length_; }
  constexpr const State& state() const noexcept { return state_; }
  constexpr u64 tail() const noexcept { return tail_; }
  constexpr usize ntail() const noexcept { return ntail_; }

 private:
  VREL_INLINE constexpr void absorb(u64 m) noexcept {
    state_.v3 ^= m;
    S::c_rounds(state_);
    state_.v0 ^= m;
  }

  // Appends the N low bytes of x (N <= 8) to the message.
  template <usize N>
  VREL_INLINE void short_write(u64 x) noexcept {
    length_ += N;
    const usize needed = 8 - ntail_;
    tail_ |= x << (8 * ntail_);
    if (N < needed) {
      ntail_ += N;
      return;
    }
    absorb(tail_);
    ntail_ = N - needed;
    tail_ = needed < 8 ? x >> (8 * needed) : 0;
  }

  u64 k0_;
  u64 k1_;
  usize length_;
  State state_;
  u64 tail_;
  usize ntail_;
};

static_assert(sizeof(Hasher<Sip13Rounds>) == 72);

}  // namespace sip

// SipHash-1-3 with a 128-bit key.
class SipHasher13 : public ForwardingHasher<SipHasher13> {
 public:
  // Key (0, 0).
  constexpr SipHasher13() noexcept : hasher(0, 0) {}
  constexpr SipHasher13(u64 k0, u64 k1) noexcept : hasher(k0, k1) {}
  static constexpr SipHasher13 new_with_keys(u64 k0, u64 k1) noexcept { return SipHasher13(k0, k1); }

  sip::Hasher<sip::Sip13Rounds> hasher;

 private:
  friend class ForwardingHasher<SipHasher13>;
  constexpr auto& wrapped() noexcept { return hasher; }
  constexpr const auto& wrapped() const noexcept { return hasher; }
};

// SipHash-2-4 with a 128-bit key.
class SipHasher24 : public ForwardingHasher<SipHasher24> {
 public:
  constexpr SipHasher24() noexcept : hasher(0, 0) {}
  constexpr SipHasher24(u64 k0, u64 k1) noexcept : hasher(k0, k1) {}
  static constexpr SipHasher24 new_with_keys(u64 k0, u64 k1) noexcept { return SipHasher24(k0, k1); }

  sip::Hasher<sip::Sip24Rounds> hasher;

 private:
  friend class ForwardingHasher<SipHasher24>;
  constexpr auto& wrapped() noexcept { return hasher; }
  constexpr const auto& wrapped() const noexcept { return hasher; }
};

// SipHash-2-4, the published configuration.
class SipHasher : public ForwardingHasher<SipHasher> {
 public:
  constexpr SipHasher() noexcept = default;
  constexpr SipHasher(u64 k0, u64 k1) noexcept : inner(k0, k1) {}
  static constexpr SipHasher new_with_keys(u64 k0, u64 k1) noexcept { return SipHasher(k0, k1); }

  SipHasher24 inner;

 private:
  friend class ForwardingHasher<SipHasher>;
  constexpr auto& wrapped() noexcept { return inner; }
  constexpr const auto& wrapped() const noexcept { return inner; }
};

static_assert(Hasher<SipHasher13> && Hasher<SipHasher24> && Hasher<SipHasher>);

}  // namespace vrel::hash

namespace vrel::fmt {
// State { v0: .., v2: .., v1: .., v3: .. }
template <>
struct Debug<hash::sip::State> {
  VREL_API static Result fmt(const hash::sip::State& s, Formatter& f);
};
// Sip13Rounds, Sip24Rounds
template <>
struct Debug<hash::sip::Sip13Rounds> {
  VREL_API static Result fmt(const hash::sip::Sip13Rounds& r, Formatter& f);
};
template <>
struct Debug<hash::sip::Sip24Rounds> {
  VREL_API static Result fmt(const hash::sip::Sip24Rounds& r, Formatter& f);
};
// Hasher { k0: .., k1: .., length: .., state: State { .. }, tail: .., ntail: .., _marker:
// PhantomData<Sip13Rounds> }
template <>
struct Debug<hash::sip::Hasher<hash::sip::Sip13Rounds>> {
  VREL_API static Result fmt(const hash::sip::Hasher<hash::sip::Sip13Rounds>& h, Formatter& f);
};
template <>
struct Debug<hash::sip::Hasher<hash::sip::Sip24Rounds>> {
  VREL_API static Result fmt(const hash::sip::Hasher<hash::sip::Sip24Rounds>& h, Formatter& f);
};
// SipHasher13 { hasher: Hasher { .. } }, SipHasher24 { hasher: Hasher { .. } }
template <>
struct Debug<hash::SipHasher13> {
  VREL_API static Result fmt(const hash::SipHasher13& h, Formatter& f);
};
template <>
struct Debug<hash::SipHasher24> {
  VREL_API static Result fmt(const hash::SipHasher24& h, Formatter& f);
};
// SipHasher(SipHasher24 { .. })
template <>
struct Debug<hash::SipHasher> {
  VREL_API static Result fmt(const hash::SipHasher& h, Formatter& f);
};
}  // namespace vrel::fmt
