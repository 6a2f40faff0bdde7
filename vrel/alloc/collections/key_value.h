// The two entry forms the maps share: `KeyValue` (a borrowed key and value inside a map) and
// `Pair` (an entry taken out of one).
//
//   for (auto [key, value] : map) use(key, value);     // KeyValue: references into the map
//   vrel::collections::Pair<K, V> e = *map.remove_entry(k);   // Pair: owns both
//
// A `KeyValue` is two pointers; it is valid while the map's structure does not change.
#pragma once

#include "vrel/core/types.h"

#include <cstddef>
#include <utility>

namespace vrel::collections {

// A borrowed entry: `auto [key, value] = kv;` binds references to the map's own key and value.
template <class K, class V>
class KeyValue {
 public:
  constexpr KeyValue(const K* k, V* v) noexcept : k_(k), v_(v) {}
  constexpr const K& key() const noexcept { return *k_; }
  constexpr V& value() const noexcept { return *v_; }
  template <usize I>
  constexpr decltype(auto) get() const noexcept {
    if constexpr (I == 0)
      return key();
    else
      return value();
  }

 private:
  const K* k_;
  V* v_;
};

// An entry taken out of a map.
template <class K, class V>
struct Pair {
  K key;
  V value;
};

}  // namespace vrel::collections

// `auto [k, v] = kv` for borrowed entries.
template <class K, class V>
struct std::tuple_size<vrel::collections::KeyValue<K, V>> : std::integral_constant<std::size_t, 2> {};
template <class K, class V>
struct std::tuple_element<0, vrel::collections::KeyValue<K, V>> {
  using type = const K&;
};
template <class K, class V>
struct std::tuple_element<1, vrel::collections::KeyValue<K, V>> {
  using type = V&;
};

