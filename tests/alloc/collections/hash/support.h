// Fixtures of the hash table tests: hasher factories (honest and adversarial), counted keys and
// values, and a key whose hash, equality or destruction can be made to panic.
#pragma once

#include "tests/support/panic.h"
#include "vrel/alloc/collections/hash/internal/check.h"
#include "vrel/alloc/collections/hash/map.h"
#include "vrel/alloc/collections/hash/set.h"
#include "vrel/core/hash/hash.h"
#include "vrel/core/hash/sip.h"

#include <gtest/gtest.h>

namespace hash_test {

using namespace vrel;

// How a factory bends SipHash's output: not at all, every tag the same (all 7 top bits fixed),
// every start bucket the same (the low 32 bits fixed), or every hash the same.
enum class Shape : u8 { Sip, OneTag, SameStart, Constant };

struct ShapedHasher : hash::HasherOps<ShapedHasher> {
  hash::SipHasher13 sip{1, 2};
  Shape shape = Shape::Sip;
  void write(const u8* p, usize n) { sip.write(p, n); }
  void write_u64(u64 x) { sip.write_u64(x); }
  u64 finish() const {
    const u64 h = sip.finish();
    switch (shape) {
      case Shape::Sip: return h;
      case Shape::OneTag: return (h & ~(u64{0x7f} << 57)) | (u64{0x2a} << 57);
      case Shape::SameStart: return h & ~u64{0xffffffff};
      case Shape::Constant: return 0x5555;
    }
    return h;
  }
};

struct Shaped {
  Shape shape = Shape::Sip;
  ShapedHasher build_hasher() const {
    ShapedHasher h;
    h.shape = shape;
    return h;
  }
};

using Sip = hash::BuildHasherDefault<hash::SipHasher13>;

// Lifetimes counted per kind; destroying a dead object or copying one fails the test.
struct Counts {
  long live = 0;
  long made = 0;
};
inline Counts KEYS, VALUES;

// Panics (with payload 1) on the hash, the equality or the destruction of chosen objects.
inline int HASH_FUSE = -1;  // the hash that panics when the count reaches 0
inline int EQ_FUSE = -1;
inline u64 DROP_PANICS_FOR = ~u64{0};

// A counted key, moved by its move constructor (`Key`) or, declared trivially relocatable,
// as bytes (`RelocKey`).
template <bool BYTEWISE>
struct KeyT {
  u64 k;
  bool alive = true;
  explicit KeyT(u64 x) : k(x) { ++KEYS.live, ++KEYS.made; }
  KeyT(const KeyT& o) : k(o.k) {
    EXPECT_TRUE(o.alive) << "copied a destroyed key";
    ++KEYS.live, ++KEYS.made;
  }
  KeyT(KeyT&& o) noexcept : k(o.k) {
    EXPECT_TRUE(o.alive) << "moved a destroyed key";
    ++KEYS.live, ++KEYS.made;
  }
  KeyT& operator=(const KeyT&) = delete;
  ~KeyT() noexcept(false) {
    EXPECT_TRUE(alive) << "key destroyed twice: " << k;
    alive = false;
    --KEYS.live;
    if (k == DROP_PANICS_FOR) vrel_test::raise_panic(1);
  }
  bool operator==(const KeyT& o) const {
    if (EQ_FUSE > 0 && --EQ_FUSE == 0) vrel_test::raise_panic(1);
    return k == o.k;
  }
};
using Key = KeyT<false>;
struct RelocKey : KeyT<true> {
  using trivially_relocatable = void;
  using KeyT<true>::KeyT;
};

struct Value {
  i64 v;
  bool alive = true;
  explicit Value(i64 x) : v(x) { ++VALUES.live, ++VALUES.made; }
  Value(const Value& o) : v(o.v) {
    EXPECT_TRUE(o.alive) << "copied a destroyed value";
    ++VALUES.live, ++VALUES.made;
  }
  Value(Value&& o) noexcept : v(o.v) {
    EXPECT_TRUE(o.alive) << "moved a destroyed value";
    ++VALUES.live, ++VALUES.made;
  }
  Value& operator=(const Value&) = delete;
  ~Value() {
    EXPECT_TRUE(alive) << "value destroyed twice: " << v;
    alive = false;
    --VALUES.live;
  }
  bool operator==(const Value& o) const { return v == o.v; }
};

inline bool sound_counts() { return KEYS.live == 0 && VALUES.live == 0; }

}  // namespace hash_test

template <bool B>
struct vrel::hash::Hash<hash_test::KeyT<B>> {
  template <class H>
  static void hash(const hash_test::KeyT<B>& key, H& h) {
    if (hash_test::HASH_FUSE > 0 && --hash_test::HASH_FUSE == 0) vrel_test::raise_panic(1);
    h.write_u64(key.k);
  }
};
template <>
struct vrel::hash::Hash<hash_test::RelocKey> : vrel::hash::Hash<hash_test::KeyT<true>> {};
