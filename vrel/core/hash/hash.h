// Hashing: `Hash<T>` (how a value feeds a hasher), the `Hasher` shape (a state that takes
// bytes and finishes to a 64-bit value), `BuildHasher` (a factory of hashers, what a hash map
// holds) and `Borrow<K>` (the form under which a key may be looked up).
//
//   template <> struct vrel::hash::Hash<Point> { template <class H> static void hash(const Point& p, H& h) { h.write_i32(p.x); h.write_i32(p.y); } };
//   vrel::u64 x = vrel::hash::hash_one(factory, Point{1, 2});   // one hasher from the factory, one value
//
// `Hash` is a class template specialized per type, beside the type, with one static operation
// `hash(value, hasher)`; a type without a specialization is not hashable. The contract: values
// that compare equal feed exactly the same calls, so `a == b` implies equal hashes. Sequences
// (text, slices, arrays) feed their length first (`write_length_prefix`), so that neighbouring
// fields cannot trade bytes: ("ab", "c") and ("a", "bc") feed different bytes. Integers, `bool`,
// characters and enumerations feed their bytes in the machine's order; `Option` and `Result`
// feed a one-byte discriminant before the value; pairs and tuples feed their members in order.
//
// A hasher implements `write(bytes, len)` and `finish()` and inherits every other operation
// from `HasherOps`, which it may replace with faster forms that feed the same bytes. Nothing
// here allocates, blocks or panics; a `Hash` specialization of a user's type may.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <concepts>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vrel::hash {

// How a `T` feeds a hasher: `template <class H> static void hash(const T&, H&)`. An optional
// `static constexpr bool BYTEWISE = true` says that the value's hash is exactly its object
// bytes, which lets a slice of them go to the hasher in one `write`.
template <class T>
struct Hash;

// The operations every hasher offers, written once in terms of `Self::write`. A hasher derives
// from `HasherOps<Self>`; a member of the same name in `Self` replaces the default (it must
// feed the same bytes, or slices of integers hash differently from their elements).
template <class Self>
class HasherOps {
 public:
  void write_u8(u8 x) { self().write(&x, 1); }
  void write_u16(u16 x) { write_native(x); }
  void write_u32(u32 x) { write_native(x); }
  void write_u64(u64 x) { write_native(x); }
  void write_u128(u128 x) { write_native(x); }
  void write_usize(usize x) { self().write_u64(x); }
  void write_i8(i8 x) { self().write_u8(static_cast<u8>(x)); }
  void write_i16(i16 x) { self().write_u16(static_cast<u16>(x)); }
  void write_i32(i32 x) { self().write_u32(static_cast<u32>(x)); }
  void write_i64(i64 x) { self().write_u64(static_cast<u64>(x)); }
  void write_i128(i128 x) { self().write_u128(static_cast<u128>(x)); }
  void write_isize(isize x) { self().write_usize(static_cast<usize>(x)); }
  // The element count that starts every sequence.
  void write_length_prefix(usize len) { self().write_usize(len); }

 private:
  Self& self() noexcept { return static_cast<Self&>(*this); }
  template <class T>
  void write_native(T x) {
    u8 bytes[sizeof(T)];
    std::memcpy(bytes, &x, sizeof(T));
    self().write(bytes, sizeof(T));
  }
};

// A hasher that is another one under its own name: every operation goes to the hasher that
// `Self::wrapped()` returns.
template <class Self>
class ForwardingHasher : public HasherOps<Self> {
 public:
  VREL_INLINE void write(const u8* msg, usize len) noexcept { inner().write(msg, len); }
  VREL_INLINE void write_u8(u8 x) noexcept { inner().write_u8(x); }
  VREL_INLINE void write_u16(u16 x) noexcept { inner().write_u16(x); }
  VREL_INLINE void write_u32(u32 x) noexcept { inner().write_u32(x); }
  VREL_INLINE void write_u64(u64 x) noexcept { inner().write_u64(x); }
  VREL_INLINE void write_usize(usize x) noexcept { inner().write_usize(x); }
  VREL_INLINE void write_u128(u128 x) noexcept { inner().write_u128(x); }
  VREL_INLINE constexpr u64 finish() const noexcept { return static_cast<const Self&>(*this).wrapped().finish(); }

 private:
  VREL_INLINE constexpr auto& inner() noexcept { return static_cast<Self&>(*this).wrapped(); }
};

template <class H>
concept Hasher = requires(H& h, const H& c, const u8* bytes, usize len) {
  h.write(bytes, len);
  h.write_u8(u8{});
  h.write_u16(u16{});
  h.write_u32(u32{});
  h.write_u64(u64{});
  h.write_u128(u128{});
  h.write_usize(usize{});
  h.write_length_prefix(usize{});
  { c.finish() } -> std::same_as<u64>;
};

// `T` has a `Hash` specialization.
template <class T>
concept Hashable = requires { sizeof(Hash<std::remove_cvref_t<T>>); };

// A hasher factory: every `build_hasher()` of one factory starts from the same state, so a
// value hashes the same through all of them.
template <class S>
concept BuildHasher = requires(const S& s) {
  { s.build_hasher() } -> Hasher;
};

// The hash of one value through a fresh hasher of `s`.
template <BuildHasher S, class T>
VREL_INLINE u64 hash_one(const S& s, const T& value) {
  auto h = s.build_hasher();
  Hash<std::remove_cvref_t<T>>::hash(value, h);
  return h.finish();
}

// The factory of a default-constructed `H` (for hashers without keys).
template <class H>
struct BuildHasherDefault {
  H build_hasher() const { return H(); }
  constexpr bool operator==(const BuildHasherDefault&) const = default;
};

namespace hash_internal {
template <class T>
concept Bytewise = requires { requires Hash<T>::BYTEWISE; };
}  // namespace hash_internal

// Feeds `n` values (no length prefix): one `write` for bytewise types, else one by one.
template <class T, class H>
VREL_INLINE void hash_slice(const T* data, usize n, H& h) {
  if constexpr (hash_internal::Bytewise<T>) {
    h.write(reinterpret_cast<const u8*>(data), n * sizeof(T));
  } else {
    for (usize i = 0; i < n; ++i) Hash<T>::hash(data[i], h);
  }
}

// The borrowed form of a key: a map of `K` may be searched with a `Borrow<K>::Type`, which
// hashes exactly as the key does and compares with `Borrow<K>::borrow(key) == borrowed`.
// Specialized beside owning types (`String` is found by `Str`, `Vec<T>` by `Slice<T>`,
// `Box<T>` by `T`); for every other type it is the type itself.
template <class K>
struct Borrow {
  using Type = K;
  static constexpr const K& borrow(const K& k) noexcept { return k; }
};

// ---- the vocabulary's built-in types -----------------------------------------------------

namespace hash_internal {
template <class T>
VREL_INLINE void write_int(T x, auto& h) {
  if constexpr (sizeof(T) == 1)
    h.write_u8(static_cast<u8>(x));
  else if constexpr (sizeof(T) == 2)
    h.write_u16(static_cast<u16>(x));
  else if constexpr (sizeof(T) == 4)
    h.write_u32(static_cast<u32>(x));
  else if constexpr (sizeof(T) == 8)
    h.write_u64(static_cast<u64>(x));
  else
    h.write_u128(static_cast<u128>(x));
}
}  // namespace hash_internal

// Integers of every width, `bool` (one byte, 0 or 1) and the character types.
template <class T>
  requires std::is_integral_v<T>
struct Hash<T> {
  static constexpr bool BYTEWISE = true;
  template <class H>
  VREL_INLINE static void hash(T x, H& h) {
    hash_internal::write_int(x, h);
  }
};
// (`__int128` is not an integral type to the standard library in strict mode.)
template <>
struct Hash<u128> {
  static constexpr bool BYTEWISE = true;
  template <class H>
  VREL_INLINE static void hash(u128 x, H& h) {
    h.write_u128(x);
  }
};
template <>
struct Hash<i128> {
  static constexpr bool BYTEWISE = true;
  template <class H>
  VREL_INLINE static void hash(i128 x, H& h) {
    h.write_i128(x);
  }
};

// Enumerations: their underlying integer.
template <class T>
  requires std::is_enum_v<T>
struct Hash<T> {
  static constexpr bool BYTEWISE = true;
  template <class H>
  VREL_INLINE static void hash(T x, H& h) {
    hash_internal::write_int(static_cast<std::underlying_type_t<T>>(x), h);
  }
};

// Pointers: the address, not what it points at.
template <class T>
struct Hash<T*> {
  template <class H>
  VREL_INLINE static void hash(T* p, H& h) {
    h.write_usize(reinterpret_cast<usize>(p));
  }
};

// The empty value feeds nothing.
template <>
struct Hash<Unit> {
  template <class H>
  VREL_INLINE static void hash(Unit, H&) {}
};

// Arrays: a sequence of N values.
template <class T, usize N>
struct Hash<T[N]> {
  template <class H>
  static void hash(const T (&a)[N], H& h) {
    h.write_length_prefix(N);
    hash_slice(a, N, h);
  }
};

template <class A, class B>
struct Hash<std::pair<A, B>> {
  template <class H>
  static void hash(const std::pair<A, B>& p, H& h) {
    Hash<A>::hash(p.first, h);
    Hash<B>::hash(p.second, h);
  }
};

template <class... T>
struct Hash<std::tuple<T...>> {
  template <class H>
  static void hash(const std::tuple<T...>& t, H& h) {
    std::apply([&](const T&... x) { (Hash<T>::hash(x, h), ...); }, t);
  }
};

}  // namespace vrel::hash
