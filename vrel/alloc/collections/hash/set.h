// `HashSet<T, S>`: a hash set, the keys of a `HashMap<T, Unit, S>` (the empty value takes no
// room in the table).
//
//   vrel::collections::HashSet<vrel::u32, F> s;   // F: any hasher factory
//   s.insert(4);   s.contains(4);   for (const vrel::u32& x : s.intersection(other)) use(x);
//
// Include "vrel/system/collections/hash/set.h" for `HashSet<T>` with `RandomState`. Everything
// said of `HashMap` holds: hashing and equality of the elements, lookups by the borrowed form,
// ownership, relocation, panics, unspecified order, borrowing iterators. The set operations
// (`union_`, `intersection`, `difference`, `symmetric_difference`) are lazy walks that hand out
// references into the two sets, which must outlive them and stay unchanged meanwhile.
#pragma once

#include "vrel/alloc/collections/hash/map.h"
#include "vrel/alloc/collections/try_reserve_error.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/hash/hash.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"

#include <initializer_list>
#include <type_traits>
#include <utility>

namespace vrel::collections {

template <class T, class S>
class HashSet {
  using Map = HashMap<T, Unit, S>;
  using Borrowed = typename hash::Borrow<T>::Type;
  static constexpr bool HAS_BORROWED = !std::is_same_v<Borrowed, T>;

 public:
  using value_type = T;
  using Iter = typename Map::Keys;

  // Hands out the elements by value; what is not taken is destroyed with the iterator (see
  // the map's `Taking`).
  class Taking {
   public:
    Option<T> next() noexcept {
      auto e = inner_.next();
      if (e.is_none()) return None;
      return Option<T>(static_cast<T&&>(e->key));
    }
    usize len() const noexcept { return inner_.len(); }
    hash_map_internal::NextCursor<Taking> begin() { return hash_map_internal::NextCursor<Taking>(*this); }
    hash_map_internal::CursorEnd end() const noexcept { return {}; }

   private:
    friend class HashSet;
    explicit Taking(typename Map::Taking&& inner) noexcept : inner_(static_cast<typename Map::Taking&&>(inner)) {}
    typename Map::Taking inner_;
  };
  using IntoIter = Taking;
  using Drain = Taking;

  // The elements of `a` that `b` lacks.
  class Difference {
   public:
    Option<const T&> next() {
      for (auto x = it_.next(); x.is_some(); x = it_.next())
        if (!other_->contains(*x)) return x;
      return None;
    }
    hash_map_internal::NextCursor<Difference> begin() { return hash_map_internal::NextCursor<Difference>(*this); }
    hash_map_internal::CursorEnd end() const noexcept { return {}; }

   private:
    friend class HashSet;
    Difference(const HashSet& a, const HashSet& b) noexcept : it_(a.iter()), other_(&b) {}
    Iter it_;
    const HashSet* other_;
  };

  // The elements of both, walking the smaller set.
  class Intersection {
   public:
    Option<const T&> next() {
      for (auto x = it_.next(); x.is_some(); x = it_.next())
        if (other_->contains(*x)) return x;
      return None;
    }
    hash_map_internal::NextCursor<Intersection> begin() {
      return hash_map_internal::NextCursor<Intersection>(*this);
    }
    hash_map_internal::CursorEnd end() const noexcept { return {}; }

   private:
    friend class HashSet;
    Intersection(const HashSet& a, const HashSet& b) noexcept
        : it_(a.len() <= b.len() ? a.iter() : b.iter()), other_(a.len() <= b.len() ? &b : &a) {}
    Iter it_;
    const HashSet* other_;
  };

  // Every element of `a`, then those of `b` that `a` lacks.
  class Union {
   public:
    Option<const T&> next() {
      auto x = first_.next();
      if (x.is_some()) return x;
      return rest_.next();
    }
    hash_map_internal::NextCursor<Union> begin() { return hash_map_internal::NextCursor<Union>(*this); }
    hash_map_internal::CursorEnd end() const noexcept { return {}; }

   private:
    friend class HashSet;
    Union(const HashSet& a, const HashSet& b) noexcept : first_(a.iter()), rest_(b, a) {}
    Iter first_;
    Difference rest_;
  };

  // The elements of exactly one of the two.
  class SymmetricDifference {
   public:
    Option<const T&> next() {
      auto x = a_.next();
      if (x.is_some()) return x;
      return b_.next();
    }
    hash_map_internal::NextCursor<SymmetricDifference> begin() {
      return hash_map_internal::NextCursor<SymmetricDifference>(*this);
    }
    hash_map_internal::CursorEnd end() const noexcept { return {}; }

   private:
    friend class HashSet;
    SymmetricDifference(const HashSet& a, const HashSet& b) noexcept : a_(a, b), b_(b, a) {}
    Difference a_;
    Difference b_;
  };

  HashSet() noexcept(std::is_nothrow_default_constructible_v<S>)
    requires std::is_default_constructible_v<S>
  = default;
  explicit HashSet(S hash_builder) noexcept(std::is_nothrow_move_constructible_v<S>)
      : map_(static_cast<S&&>(hash_builder)) {}
  HashSet(std::initializer_list<T> elements)
    requires std::is_default_constructible_v<S>
  {
    extend(elements);
  }

  static HashSet new_() { return HashSet(); }
  static HashSet with_capacity(usize capacity, Location loc = {}) { return HashSet(Map::with_capacity(capacity, loc)); }
  static HashSet with_hasher(S hash_builder) { return HashSet(static_cast<S&&>(hash_builder)); }
  static HashSet with_capacity_and_hasher(usize capacity, S hash_builder, Location loc = {}) {
    return HashSet(Map::with_capacity_and_hasher(capacity, static_cast<S&&>(hash_builder), loc));
  }

  usize len() const noexcept { return map_.len(); }
  bool is_empty() const noexcept { return map_.is_empty(); }
  usize capacity() const noexcept { return map_.capacity(); }
  const S& hasher() const noexcept { return map_.hasher(); }

  // True when the element was not there yet; an equal element already there stays, `value` is
  // released.
  bool insert(T value) { return map_.insert(static_cast<T&&>(value), Unit{}).is_none(); }

  bool contains(const T& value) const { return map_.contains_key(value); }
  bool contains(const Borrowed& value) const
    requires HAS_BORROWED
  {
    return map_.contains_key(value);
  }
  Option<const T&> get(const T& value) const { return key_of(map_.get_key_value(value)); }
  Option<const T&> get(const Borrowed& value) const
    requires HAS_BORROWED
  {
    return key_of(map_.get_key_value(value));
  }
  bool remove(const T& value) { return map_.remove(value).is_some(); }
  bool remove(const Borrowed& value)
    requires HAS_BORROWED
  {
    return map_.remove(value).is_some();
  }
  // Removes and returns the stored element equal to `value`.
  Option<T> take(const T& value) { return element_of(map_.remove_entry(value)); }
  Option<T> take(const Borrowed& value)
    requires HAS_BORROWED
  {
    return element_of(map_.remove_entry(value));
  }

  void clear() { map_.clear(); }
  void reserve(usize additional, Location loc = {}) { map_.reserve(additional, loc); }
  Result<Unit, TryReserveError> try_reserve(usize additional) { return map_.try_reserve(additional); }
  void shrink_to_fit() { map_.shrink_to_fit(); }
  void shrink_to(usize min_capacity) { map_.shrink_to(min_capacity); }

  // Keeps the elements for which `keep(element)` is true.
  template <class F>
  void retain(F&& keep) {
    map_.retain([&](const T& x, Unit&) { return keep(x); });
  }

  Drain drain() noexcept { return Drain(map_.drain()); }
  Iter iter() const noexcept { return map_.keys(); }
  IntoIter into_iter() noexcept { return IntoIter(map_.into_iter()); }
  auto begin() const noexcept { return iter().begin(); }
  hash_map_internal::CursorEnd end() const noexcept { return {}; }

  // Inserts every element of a sequence.
  template <class Seq>
  void extend(Seq&& elements) {
    if constexpr (requires { elements.size(); }) {
      const usize n = static_cast<usize>(elements.size());
      reserve(is_empty() ? n : (n + 1) / 2);
    }
    for (auto&& x : elements) insert(T(static_cast<decltype(x)&&>(x)));
  }
  void extend(std::initializer_list<T> elements) { extend<std::initializer_list<T>&>(elements); }

  Union union_(const HashSet& o) const noexcept { return Union(*this, o); }
  Intersection intersection(const HashSet& o) const noexcept { return Intersection(*this, o); }
  Difference difference(const HashSet& o) const noexcept { return Difference(*this, o); }
  SymmetricDifference symmetric_difference(const HashSet& o) const noexcept { return SymmetricDifference(*this, o); }

  // Every element of this set is in `o`.
  bool is_subset(const HashSet& o) const {
    if (len() > o.len()) return false;
    for (const T& x : *this)
      if (!o.contains(x)) return false;
    return true;
  }
  bool is_superset(const HashSet& o) const { return o.is_subset(*this); }
  bool is_disjoint(const HashSet& o) const {
    Intersection both = intersection(o);
    return both.next().is_none();
  }

  bool operator==(const HashSet& o) const { return len() == o.len() && is_subset(o); }

 private:
  explicit HashSet(Map&& m) noexcept : map_(static_cast<Map&&>(m)) {}
  static Option<const T&> key_of(Option<KeyValue<T, const Unit>> kv) noexcept {
    if (kv.is_none()) return None;
    return Option<const T&>(kv->key());
  }
  static Option<T> element_of(Option<Pair<T, Unit>> e) noexcept {
    if (e.is_none()) return None;
    return Option<T>(static_cast<T&&>(e->key));
  }

  Map map_;
};

}  // namespace vrel::collections

namespace vrel::fmt {
// The set form: {a, b}.
template <class T, class S>
struct Debug<collections::HashSet<T, S>> {
  static Result fmt(const collections::HashSet<T, S>& s, Formatter& f) {
    DebugSet d = f.debug_set();
    for (const T& x : s) d.entry(x);
    return d.finish();
  }
};
}  // namespace vrel::fmt
