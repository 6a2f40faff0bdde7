// The entry forms the maps share: `KeyValue` (a borrowed key and value inside a map), `Pair`
// (an entry taken out of one) and `Entry` (the place of a key, found once for an
// insert-or-change).
//
//   for (auto [key, value] : map) use(key, value);     // KeyValue: references into the map
//   map.entry(key).or_insert(0) += 1;                  // Entry: one lookup, then insert or change
//
// A `KeyValue` is two pointers; it and an `Entry` are valid while the map's structure does not
// change.
#pragma once

#include "vrel/core/types.h"

#include <cstddef>
#include <new>
#include <type_traits>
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

// The place of a key in a map: occupied (the map's own `Occupied` form: `key`, `get`, ...) or
// vacant (`Vacant`: the key waiting to be inserted, `insert(value) &&` returning the value in
// the map).
template <class K, class V, class Occupied, class Vacant>
class Entry {
 public:
  Entry(Vacant&& v) noexcept : occupied_(false) { ::new (static_cast<void*>(&vacant_)) Vacant(static_cast<Vacant&&>(v)); }
  Entry(Occupied o) noexcept : occupied_(true) { ::new (static_cast<void*>(&occupied_entry_)) Occupied(o); }
  Entry(Entry&& o) noexcept : occupied_(o.occupied_) {
    if (occupied_)
      ::new (static_cast<void*>(&occupied_entry_)) Occupied(o.occupied_entry_);
    else
      ::new (static_cast<void*>(&vacant_)) Vacant(static_cast<Vacant&&>(o.vacant_));
  }
  Entry& operator=(Entry&&) = delete;
  ~Entry() noexcept(std::is_nothrow_destructible_v<K>) {
    if (!occupied_) vacant_.~Vacant();
  }

  bool is_occupied() const noexcept { return occupied_; }
  // The entry as one of its two forms, or null.
  Occupied* as_occupied() noexcept { return occupied_ ? &occupied_entry_ : nullptr; }
  Vacant* as_vacant() noexcept { return occupied_ ? nullptr : &vacant_; }

  const K& key() const noexcept { return occupied_ ? occupied_entry_.key() : vacant_.key(); }

  V& or_insert(V dflt) && {
    if (occupied_) return occupied_entry_.get();
    return static_cast<Vacant&&>(vacant_).insert(static_cast<V&&>(dflt));
  }
  template <class F>
  V& or_insert_with(F&& make) && {
    if (occupied_) return occupied_entry_.get();
    return static_cast<Vacant&&>(vacant_).insert(static_cast<F&&>(make)());
  }
  V& or_default() && {
    if (occupied_) return occupied_entry_.get();
    return static_cast<Vacant&&>(vacant_).insert(V());
  }
  // Runs `f` on the value of an occupied entry.
  template <class F>
  Entry and_modify(F&& f) && {
    if (occupied_) static_cast<F&&>(f)(occupied_entry_.get());
    return Entry(static_cast<Entry&&>(*this));
  }

 private:
  bool occupied_;
  union {
    Vacant vacant_;
    Occupied occupied_entry_;
  };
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

