// A structural check of a hash table, for tests and fuzzers: reports the first broken
// invariant (bucket count, the repeated control group, element and tombstone counts against
// `growth_left`, each element's tag, and that each element is found from its own hash).
#pragma once

#include "vrel/alloc/collections/hash/internal/group.h"
#include "vrel/alloc/collections/hash/map.h"
#include "vrel/alloc/collections/hash/raw_table.h"
#include "vrel/core/types.h"

#include <bit>

namespace vrel::collections::hash_map_internal {

struct Inspect {
  template <class K, class V, class S>
  static const RawTable<Bucket<K, V>>& table(const HashMap<K, V, S>& m) noexcept {
    return m.table_;
  }
};

// Null when the table is sound; `hash_of(const T&)` recomputes an element's hash.
template <class T, class H>
const char* check_table(const RawTable<T>& t, H&& hash_of) {
  const usize n = t.buckets();
  if (n == 1) return t.len() == 0 && t.growth_left() == 0 ? nullptr : "the unallocated table holds something";
  if (n < 4 || !std::has_single_bit(n)) return "bucket count is not a power of two of at least 4";
  for (usize i = 0; i < GROUP_WIDTH; ++i) {
    if (i >= n && t.ctrl(i) != EMPTY) return "a control byte past a small table is not EMPTY";
    if (i < n && t.ctrl(n < GROUP_WIDTH ? GROUP_WIDTH + i : n + i) != t.ctrl(i)) return "the repeated group differs";
  }
  usize full = 0, deleted = 0;
  for (usize i = 0; i < n; ++i) {
    const u8 c = t.ctrl(i);
    if (c == DELETED) {
      ++deleted;
    } else if (is_full(c)) {
      ++full;
      T* slot = t.bucket(i);
      const u64 h = hash_of(*slot);
      if (h2(h) != c) return "a tag does not match its element's hash";
      if (t.find(h, [slot](const T& x) { return &x == slot; }) != slot) return "an element is not found from its hash";
    } else if (c != EMPTY) {
      return "a control byte is neither FULL, EMPTY nor DELETED";
    }
  }
  if (full != t.len()) return "the element count is wrong";
  if (full > bucket_mask_to_capacity(n - 1)) return "more elements than the capacity";
  if (t.growth_left() != bucket_mask_to_capacity(n - 1) - full - deleted) return "growth_left is wrong";
  return nullptr;
}

template <class K, class V, class S>
const char* check_map(const HashMap<K, V, S>& m) {
  return check_table(Inspect::table(m), [&](const Bucket<K, V>& b) { return hash::hash_one(m.hasher(), b.key); });
}

}  // namespace vrel::collections::hash_map_internal
