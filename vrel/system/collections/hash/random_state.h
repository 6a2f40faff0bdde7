// `RandomState`: the hasher factory of hash maps, whose keys no one outside the process can
// guess, so that no input can be made to collide on purpose.
//
//   vrel::collections::RandomState s;                  // fresh keys
//   vrel::u64 h = vrel::hash::hash_one(s, vrel::Str("key"));   // the same for every use of `s`
//
// Each thread draws 16 bytes from the system's random source once, on its first
// `RandomState`, and keeps them for its life (no lock: the cell is thread-local); every state
// built on the thread takes the thread's keys and then advances the first of them by one, so
// successive states (and so successive maps) hash differently. Keys differ between threads and
// between processes; a process made by `fork` shares its parent's keys for the threads it
// copied. The first state on a thread panics if the random source fails ("unexpected
// getentropy error: ", "failed to open /dev/urandom", "failed to read /dev/urandom"), and may
// block early in the system's boot until the kernel's pool is ready. `Debug` never shows the
// keys: "RandomState { .. }".
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/hash/hash.h"
#include "vrel/core/macros.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/collections/hash/default_hasher.h"

namespace vrel::collections {

namespace hash_map_internal {
// A 128-bit key.
struct Keys {
  u64 k0;
  u64 k1;
};
// This thread's key cell, filled from the system's random source on first use.
VREL_API Keys* thread_keys();
}  // namespace hash_map_internal

class RandomState {
 public:
  // Keys from the calling thread's cell.
  static RandomState new_() {
    hash_map_internal::Keys* keys = hash_map_internal::thread_keys();
    const RandomState s(keys->k0, keys->k1);
    keys->k0 += 1;
    return s;
  }
  RandomState() : RandomState(new_()) {}

  // A hasher with this state's keys.
  DefaultHasher build_hasher() const noexcept { return DefaultHasher::new_with_keys(k0_, k1_); }

 private:
  constexpr RandomState(u64 k0, u64 k1) noexcept : k0_(k0), k1_(k1) {}
  u64 k0_;
  u64 k1_;
};

static_assert(hash::BuildHasher<RandomState>);

}  // namespace vrel::collections

namespace vrel::fmt {
// RandomState { .. }
template <>
struct Debug<collections::RandomState> {
  VREL_API static Result fmt(const collections::RandomState& s, Formatter& f);
};
}  // namespace vrel::fmt
