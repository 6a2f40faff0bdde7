// `BTreeSet<T>`: an ordered set, the keys of a `BTreeMap<T, Unit>`.
//
//   vrel::collections::BTreeSet<vrel::u32> s;
//   s.insert(4);   s.contains(4);   for (const vrel::u32& x : s) use(x);
//
// Everything said of `BTreeMap` holds: ordering by `<=>` or a comparator, ownership of the
// elements, relocation of elements, borrowing iterators, release in ascending order.
#pragma once

#include "vrel/alloc/collections/btree/map.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"

namespace vrel::collections {

template <class T, class Compare = ThreeWay>
class BTreeSet {
  using Map = BTreeMap<T, Unit, Compare>;

 public:
  using Iter = typename Map::Keys;
  using Range = btree_internal::Project<typename Map::Range, true>;

  // Hands out the elements by value.
  class IntoIter {
   public:
    explicit IntoIter(typename Map::IntoIter&& it) noexcept : it_(static_cast<typename Map::IntoIter&&>(it)) {}
    Option<T> next() { return element(it_.next()); }
    Option<T> next_back() { return element(it_.next_back()); }
    usize len() const noexcept { return it_.len(); }
    btree_internal::Cursor<IntoIter, true> begin() { return btree_internal::Cursor<IntoIter, true>(*this); }
    btree_internal::CursorEnd end() const { return {}; }

   private:
    static Option<T> element(Option<Pair<T, Unit>> e) {
      if (e.is_none()) return None;
      return Option<T>(static_cast<T&&>(e->key));
    }
    typename Map::IntoIter it_;
  };

  BTreeSet() = default;
  explicit BTreeSet(Compare cmp) : map_(static_cast<Compare&&>(cmp)) {}

  usize len() const noexcept { return map_.len(); }
  bool is_empty() const noexcept { return map_.is_empty(); }

  // True when the element was not there yet; an equal element already there stays, `value` is
  // released.
  bool insert(T value) { return map_.insert(static_cast<T&&>(value), Unit{}).is_none(); }
  template <class Q>
  bool contains(const Q& value) const {
    return map_.contains_key(value);
  }
  template <class Q>
  bool remove(const Q& value) {
    return map_.remove(value).is_some();
  }
  // Removes and returns the element equal to `value`.
  template <class Q>
  Option<T> take(const Q& value) {
    auto e = map_.remove_entry(value);
    if (e.is_none()) return None;
    return Option<T>(static_cast<T&&>(e->key));
  }
  template <class Q>
  Option<const T&> get(const Q& value) const {
    auto kv = map_.get_key_value(value);
    if (kv.is_none()) return None;
    return Option<const T&>(kv->key());
  }

  Option<const T&> first() const noexcept {
    auto kv = map_.first_key_value();
    if (kv.is_none()) return None;
    return Option<const T&>(kv->key());
  }
  Option<const T&> last() const noexcept {
    auto kv = map_.last_key_value();
    if (kv.is_none()) return None;
    return Option<const T&>(kv->key());
  }
  Option<T> pop_first() {
    auto e = map_.pop_first();
    if (e.is_none()) return None;
    return Option<T>(static_cast<T&&>(e->key));
  }
  Option<T> pop_last() {
    auto e = map_.pop_last();
    if (e.is_none()) return None;
    return Option<T>(static_cast<T&&>(e->key));
  }

  void clear() { map_.clear(); }

  Iter iter() const noexcept { return map_.keys(); }
  template <class Q>
  Range range(Bound<Q> lo, Bound<Q> hi, Location loc = {}) const {
    return Range(map_.range(lo, hi, loc));
  }
  IntoIter into_iter() noexcept { return IntoIter(map_.into_iter()); }

  btree_internal::Cursor<Iter, false> begin() const noexcept {
    Iter it = iter();
    return btree_internal::Cursor<Iter, false>(it);
  }
  btree_internal::CursorEnd end() const noexcept { return {}; }

  bool operator==(const BTreeSet& o) const { return map_ == o.map_; }

 private:
  Map map_;
};

}  // namespace vrel::collections

namespace vrel::fmt {
// The set form: {a, b}.
template <class T, class C>
struct Debug<collections::BTreeSet<T, C>> {
  static Result fmt(const collections::BTreeSet<T, C>& s, Formatter& f) {
    DebugSet d = f.debug_set();
    auto it = s.iter();
    for (auto e = it.next(); e.is_some(); e = it.next()) d.entry(*e);
    return d.finish();
  }
};
}  // namespace vrel::fmt
