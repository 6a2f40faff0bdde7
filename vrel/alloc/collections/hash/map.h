// `HashMap<K, V, S>`: the hash map, an open-addressing table of (key, value) entries found by
// the keys' hash under the hasher factory `S`.
//
//   vrel::collections::HashMap<vrel::String, vrel::u64, F> m;   // F: any hasher factory
//   m.insert(vrel::String::from("a"), 1);   m.get("a");   m.entry(key).or_insert(0) += 1;
//
// Include "vrel/system/collections/hash/map.h" for the form most programs use, whose factory
// is `RandomState` by default (`HashMap<K, V>`). A key type needs `hash::Hash` and `==`, and
// equal keys must hash equally; lookups also accept the key's borrowed form (`Str` for a
// `String` key, `Slice<T>` for a `Vec<T>`, see `hash::Borrow`). Keys must not change while in
// the map (the map stays memory-safe, but which entries are found is then unspecified).
// Operations and names follow the ordered map's: `insert` returns the value it replaced (the
// map keeps its first key), `remove` the value and `remove_entry` both, `entry` finds the
// place of a key once for an insert-or-change. Iteration order is unspecified and changes as
// the map grows.
//
// The map owns its entries; its table (see "raw_table.h") comes from the global allocator and
// grows by doubling when 7/8 full. Keys and values must have move constructors that do not
// throw; they are relocated when the table is rebuilt. A hash, equality or destructor that
// panics leaves the map valid, with every entry destroyed exactly once by the time the map is.
// Iterators, entries and `Drain` borrow the map: changing its structure while one is alive
// invalidates it. Capacity arithmetic that overflows panics "Hash table capacity overflow";
// allocation failure ends the process, unless `try_reserve` was asked, which reports it.
#pragma once

#include "vrel/alloc/collections/hash/raw_table.h"
#include "vrel/alloc/collections/key_value.h"
#include "vrel/alloc/collections/try_reserve_error.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/hash/hash.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/sort/relocate.h"
#include "vrel/core/types.h"

#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

namespace vrel::collections {

template <class K, class V, class S>
class HashMap;

namespace hash_map_internal {

// One entry as stored. A value of an empty type (a set's `Unit`) takes no room.
template <class K, class V>
struct Bucket {
  K key;
  [[no_unique_address]] V value;
};

// What a walk over the buckets hands out.
template <class K, class V>
struct ProjectEntry {
  static KeyValue<K, const V> project(Bucket<K, V>* b) noexcept { return KeyValue<K, const V>(&b->key, &b->value); }
};
template <class K, class V>
struct ProjectEntryMut {
  static KeyValue<K, V> project(Bucket<K, V>* b) noexcept { return KeyValue<K, V>(&b->key, &b->value); }
};
template <class K, class V>
struct ProjectKey {
  static const K& project(Bucket<K, V>* b) noexcept { return b->key; }
};
template <class K, class V>
struct ProjectValue {
  static const V& project(Bucket<K, V>* b) noexcept { return b->value; }
};
template <class K, class V>
struct ProjectValueMut {
  static V& project(Bucket<K, V>* b) noexcept { return b->value; }
};

struct CursorEnd {};

// A range-for position over the buckets of a walk.
template <class B, class P>
class SlotCursor {
 public:
  explicit SlotCursor(RawIter<B> it) noexcept : it_(it), cur_(it_.next()) {}
  decltype(auto) operator*() const noexcept { return P::project(cur_); }
  SlotCursor& operator++() noexcept {
    cur_ = it_.next();
    return *this;
  }
  bool operator!=(CursorEnd) const noexcept { return cur_ != nullptr; }
  bool operator==(CursorEnd) const noexcept { return cur_ == nullptr; }

 private:
  RawIter<B> it_;
  B* cur_;
};

// A borrowing walk: `next()` gives the next item or `None`; also usable in a range-for.
template <class K, class V, class P>
class Walk {
  using B = Bucket<K, V>;

 public:
  using Item = decltype(P::project(static_cast<B*>(nullptr)));

  explicit Walk(RawIter<B> it) noexcept : it_(it) {}
  Option<Item> next() noexcept {
    B* b = it_.next();
    if (b == nullptr) return None;
    return Option<Item>(P::project(b));
  }
  usize len() const noexcept { return it_.len(); }
  SlotCursor<B, P> begin() const noexcept { return SlotCursor<B, P>(it_); }
  CursorEnd end() const noexcept { return {}; }

 private:
  RawIter<B> it_;
};

// A range-for position over an iterator whose `next()` hands out values.
template <class It>
class NextCursor {
  using Item = decltype(std::declval<It&>().next());

 public:
  explicit NextCursor(It& it) : it_(&it), cur_(it.next()) {}
  auto&& operator*() { return static_cast<std::remove_reference_t<decltype(*cur_)>&&>(*cur_); }
  NextCursor& operator++() {
    cur_ = it_->next();
    return *this;
  }
  bool operator!=(CursorEnd) const noexcept { return cur_.is_some(); }
  bool operator==(CursorEnd) const noexcept { return cur_.is_none(); }

 private:
  It* it_;
  Item cur_;
};

struct Inspect;

template <class T>
struct IsKeyValue : std::false_type {};
template <class K, class V>
struct IsKeyValue<KeyValue<K, V>> : std::true_type {};

}  // namespace hash_map_internal

template <class K, class V, class S>
class HashMap {
  using Bucket = hash_map_internal::Bucket<K, V>;
  using Table = RawTable<Bucket>;
  using Borrowed = typename hash::Borrow<K>::Type;
  static constexpr bool HAS_BORROWED = !std::is_same_v<Borrowed, K>;
  static constexpr bool NOTHROW_DROP = std::is_nothrow_destructible_v<K> && std::is_nothrow_destructible_v<V>;
  // (The construction alone: a destructor that may panic is allowed.)
  static_assert(sort_internal::NOTHROW_MOVE<K> && sort_internal::NOTHROW_MOVE<V>,
                "keys and values must move without throwing");
  static_assert(hash::BuildHasher<S>, "S must be a hasher factory (`build_hasher()`)");

  template <class P>
  using Walk = hash_map_internal::Walk<K, V, P>;

 public:
  using key_type = K;
  using mapped_type = V;
  using Iter = Walk<hash_map_internal::ProjectEntry<K, V>>;
  using IterMut = Walk<hash_map_internal::ProjectEntryMut<K, V>>;
  using Keys = Walk<hash_map_internal::ProjectKey<K, V>>;
  using Values = Walk<hash_map_internal::ProjectValue<K, V>>;
  using ValuesMut = Walk<hash_map_internal::ProjectValueMut<K, V>>;
  class Taking;
  using IntoIter = Taking;
  using Drain = Taking;
  class VacantEntry;
  class OccupiedEntry;
  using Entry = collections::Entry<K, V, OccupiedEntry, VacantEntry>;

  HashMap() noexcept(std::is_nothrow_default_constructible_v<S>)
    requires std::is_default_constructible_v<S>
  = default;
  explicit HashMap(S hash_builder) noexcept(std::is_nothrow_move_constructible_v<S>)
      : hash_builder_(static_cast<S&&>(hash_builder)) {}
  HashMap(std::initializer_list<std::pair<K, V>> entries)
    requires std::is_default_constructible_v<S>
  {
    extend(entries);
  }

  static HashMap new_() noexcept(std::is_nothrow_default_constructible_v<S>) { return HashMap(); }
  // Room for `capacity` entries before the first rebuild.
  static HashMap with_capacity(usize capacity, Location loc = {}) {
    HashMap m;
    m.table_ = Table::with_capacity(capacity, loc);
    return m;
  }
  static HashMap with_hasher(S hash_builder) { return HashMap(static_cast<S&&>(hash_builder)); }
  static HashMap with_capacity_and_hasher(usize capacity, S hash_builder, Location loc = {}) {
    HashMap m(static_cast<S&&>(hash_builder));
    m.table_ = Table::with_capacity(capacity, loc);
    return m;
  }

  HashMap(const HashMap&) = default;
  HashMap(HashMap&&) noexcept = default;
  HashMap& operator=(const HashMap&) = default;
  HashMap& operator=(HashMap&&) noexcept(NOTHROW_DROP) = default;
  ~HashMap() noexcept(NOTHROW_DROP) = default;

  usize len() const noexcept { return table_.len(); }
  bool is_empty() const noexcept { return table_.is_empty(); }
  // Entries the map holds before it must grow.
  usize capacity() const noexcept { return table_.capacity(); }
  const S& hasher() const noexcept { return hash_builder_; }

  // Inserts or replaces. When the key is present its value is replaced and the old value
  // returned; the map keeps the key it had and `key` is released.
  Option<V> insert(K key, V value) {
    const u64 h = make_hash(key);
    usize slot = 0;
    if (Bucket* b = table_.find_or_find_insert_slot(h, equal_to(key), slot)) {
      sort_internal::swap(&b->value, &value);
      return Option<V>(static_cast<V&&>(value));
    }
    ::new (static_cast<void*>(table_.insert_in_slot(h, slot, rehasher())))
        Bucket{static_cast<K&&>(key), static_cast<V&&>(value)};
    return None;
  }

  Option<const V&> get(const K& key) const { return get_impl(key); }
  Option<const V&> get(const Borrowed& key) const
    requires HAS_BORROWED
  {
    return get_impl(key);
  }
  Option<V&> get_mut(const K& key) { return get_mut_impl(key); }
  Option<V&> get_mut(const Borrowed& key)
    requires HAS_BORROWED
  {
    return get_mut_impl(key);
  }
  Option<KeyValue<K, const V>> get_key_value(const K& key) const { return get_key_value_impl(key); }
  Option<KeyValue<K, const V>> get_key_value(const Borrowed& key) const
    requires HAS_BORROWED
  {
    return get_key_value_impl(key);
  }
  bool contains_key(const K& key) const { return find(key) != nullptr; }
  bool contains_key(const Borrowed& key) const
    requires HAS_BORROWED
  {
    return find(key) != nullptr;
  }
  Option<V> remove(const K& key) { return remove_impl(key); }
  Option<V> remove(const Borrowed& key)
    requires HAS_BORROWED
  {
    return remove_impl(key);
  }
  // The stored key and its value.
  Option<Pair<K, V>> remove_entry(const K& key) { return remove_entry_impl(key); }
  Option<Pair<K, V>> remove_entry(const Borrowed& key)
    requires HAS_BORROWED
  {
    return remove_entry_impl(key);
  }

  // The place of `key`: occupied when present (`key` is then released), else vacant (holding
  // `key` and its hash until a value is inserted).
  Entry entry(K key) {
    const u64 h = make_hash(key);
    usize slot = 0;
    if (Bucket* b = table_.find_or_find_insert_slot(h, equal_to(key), slot)) return Entry(OccupiedEntry(this, b));
    return Entry(VacantEntry(this, h, slot, static_cast<K&&>(key)));
  }

  // Destroys every entry; the allocation stays.
  void clear() noexcept(NOTHROW_DROP) { table_.clear(); }

  // Room for `additional` more entries before the next rebuild.
  void reserve(usize additional, Location loc = {}) { table_.reserve(additional, rehasher(), loc); }
  // The same, reporting overflow ("CapacityOverflow") and refusal ("AllocError") instead.
  Result<Unit, TryReserveError> try_reserve(usize additional) { return table_.try_reserve(additional, rehasher()); }
  // The smallest table that holds the entries (none: no allocation).
  void shrink_to_fit() { table_.shrink_to(0, rehasher()); }
  // The smallest table that holds max(len(), min_capacity) entries, if smaller than now.
  void shrink_to(usize min_capacity) { table_.shrink_to(min_capacity, rehasher()); }

  // Keeps the entries for which `keep(key, value)` is true; the others are destroyed.
  template <class F>
  void retain(F&& keep) {
    RawIter<Bucket> it = table_.raw_iter();
    while (Bucket* b = it.next())
      if (!keep(static_cast<const K&>(b->key), b->value)) table_.erase(b);
  }

  // Takes every entry out, leaving the map empty with its allocation.
  Drain drain() noexcept { return Drain(this, true); }

  Iter iter() const noexcept { return Iter(table_.raw_iter()); }
  IterMut iter_mut() noexcept { return IterMut(table_.raw_iter()); }
  Keys keys() const noexcept { return Keys(table_.raw_iter()); }
  Values values() const noexcept { return Values(table_.raw_iter()); }
  ValuesMut values_mut() noexcept { return ValuesMut(table_.raw_iter()); }
  // Takes the entries out by value, leaving this map empty (and unallocated).
  IntoIter into_iter() noexcept { return IntoIter(this, false); }

  // `for (auto [key, value] : map)`.
  auto begin() const noexcept { return iter().begin(); }
  hash_map_internal::CursorEnd end() const noexcept { return {}; }

  // Inserts every entry of a sequence of pairs (`std::pair`, `Pair`, or the entries of
  // another map), later ones replacing earlier ones.
  template <class Seq>
  void extend(Seq&& entries) {
    if constexpr (requires { entries.size(); }) {
      const usize n = static_cast<usize>(entries.size());
      reserve(is_empty() ? n : (n + 1) / 2);
    } else if constexpr (requires { entries.len(); }) {
      const usize n = static_cast<usize>(entries.len());
      reserve(is_empty() ? n : (n + 1) / 2);
    }
    for (auto&& e : entries) insert_from(static_cast<decltype(e)&&>(e));
  }
  void extend(std::initializer_list<std::pair<K, V>> entries) { extend<std::initializer_list<std::pair<K, V>>&>(entries); }

  // Same entries, whatever the order and the factories.
  bool operator==(const HashMap& o) const {
    if (len() != o.len()) return false;
    RawIter<Bucket> it = table_.raw_iter();
    while (const Bucket* b = it.next()) {
      const Bucket* other = o.find(b->key);
      if (other == nullptr || !(other->value == b->value)) return false;
    }
    return true;
  }

  // ---- entries -----------------------------------------------------------------------------

  class VacantEntry {
   public:
    const K& key() const noexcept { return key_; }
    K into_key() && { return static_cast<K&&>(key_); }
    // Inserts the value with the entry's key; returns the value in the map.
    V& insert(V value) && {
      Bucket* b = map_->table_.insert_in_slot(hash_, slot_, map_->rehasher());
      ::new (static_cast<void*>(b)) Bucket{static_cast<K&&>(key_), static_cast<V&&>(value)};
      return b->value;
    }

   private:
    friend class HashMap;
    VacantEntry(HashMap* m, u64 h, usize slot, K&& key) noexcept
        : map_(m), hash_(h), slot_(slot), key_(static_cast<K&&>(key)) {}
    HashMap* map_;
    u64 hash_;
    usize slot_;  // where the probe found room (the map is unchanged while the entry lives)
    K key_;
  };

  class OccupiedEntry {
   public:
    const K& key() const noexcept { return b_->key; }
    V& get() const noexcept { return b_->value; }
    V& into_mut() && noexcept { return b_->value; }
    // Replaces the value; returns the old one.
    V insert(V value) noexcept {
      sort_internal::swap(&b_->value, &value);
      return V(static_cast<V&&>(value));
    }
    Pair<K, V> remove_entry() && noexcept { return map_->take(b_); }
    V remove() && noexcept { return static_cast<V&&>(map_->take(b_).value); }

   private:
    friend class HashMap;
    OccupiedEntry(HashMap* m, Bucket* b) noexcept : map_(m), b_(b) {}
    HashMap* map_;
    Bucket* b_;
  };

  // ---- taking entries out ------------------------------------------------------------------

  // Hands out the entries of a map by value, from its table, which it has taken over (the map
  // looks empty meanwhile). What is not taken is destroyed with the iterator. From `drain` the
  // emptied block goes back to the map at the end (unless the map was given a new table
  // meanwhile); from `into_iter` it is released.
  class Taking {
   public:
    Taking(Taking&& o) noexcept : back_to_(o.back_to_), table_(static_cast<Table&&>(o.table_)), it_(o.it_) {
      o.back_to_ = nullptr;
      o.it_ = RawIter<Bucket>();
    }
    Taking(const Taking&) = delete;
    Taking& operator=(const Taking&) = delete;
    Taking& operator=(Taking&&) = delete;
    ~Taking() noexcept(NOTHROW_DROP) {
      struct Finish {
        Taking* t;
        ~Finish() {
          t->table_.clear_no_drop();
          if (t->back_to_ != nullptr && t->back_to_->table_.buckets() == 1)
            t->back_to_->table_ = static_cast<Table&&>(t->table_);
        }
      } finish{this};
      drop_rest(it_);
    }

    Option<Pair<K, V>> next() noexcept {
      Bucket* b = it_.next();
      if (b == nullptr) return None;
      return Option<Pair<K, V>>(take_bucket(b));
    }
    usize len() const noexcept { return it_.len(); }
    hash_map_internal::NextCursor<Taking> begin() { return hash_map_internal::NextCursor<Taking>(*this); }
    hash_map_internal::CursorEnd end() const noexcept { return {}; }

   private:
    friend class HashMap;
    Taking(HashMap* m, bool give_back) noexcept
        : back_to_(give_back ? m : nullptr), table_(static_cast<Table&&>(m->table_)), it_(table_.raw_iter()) {}
    HashMap* back_to_;
    Table table_;
    RawIter<Bucket> it_;
  };

 private:
  friend struct hash_map_internal::Inspect;

  template <class Q>
  u64 make_hash(const Q& q) const {
    return hash::hash_one(hash_builder_, q);
  }
  auto rehasher() const noexcept {
    return [this](const Bucket& b) { return make_hash(b.key); };
  }

  // The test for a stored key equal to `q` (a key, or the key's borrowed form).
  template <class Q>
  static auto equal_to(const Q& q) noexcept {
    // (Keys compare through their borrowed form too, which is where an owning key such as
    // a box finds its value's equality.)
    if constexpr (std::is_same_v<Q, K>)
      return [&q](const Bucket& b) { return hash::Borrow<K>::borrow(b.key) == hash::Borrow<K>::borrow(q); };
    else
      return [&q](const Bucket& b) { return hash::Borrow<K>::borrow(b.key) == q; };
  }
  template <class Q>
  VREL_INLINE Bucket* find(const Q& q) const {
    return table_.find(make_hash(q), equal_to(q));
  }

  template <class Q>
  Option<const V&> get_impl(const Q& q) const {
    const Bucket* b = find(q);
    if (b == nullptr) return None;
    return Option<const V&>(b->value);
  }
  template <class Q>
  Option<V&> get_mut_impl(const Q& q) {
    Bucket* b = find(q);
    if (b == nullptr) return None;
    return Option<V&>(b->value);
  }
  template <class Q>
  Option<KeyValue<K, const V>> get_key_value_impl(const Q& q) const {
    const Bucket* b = find(q);
    if (b == nullptr) return None;
    return KeyValue<K, const V>(&b->key, &b->value);
  }
  template <class Q>
  Option<V> remove_impl(const Q& q) {
    Bucket* b = find(q);
    if (b == nullptr) return None;
    return Option<V>(static_cast<V&&>(take(b).value));
  }
  template <class Q>
  Option<Pair<K, V>> remove_entry_impl(const Q& q) {
    Bucket* b = find(q);
    if (b == nullptr) return None;
    return Option<Pair<K, V>>(take(b));
  }

  // Moves an entry out of its bucket: its bucket is freed first, then the entry relocated.
  static Pair<K, V> take_bucket(Bucket* b) noexcept {
    Pair<K, V> out{static_cast<K&&>(b->key), static_cast<V&&>(b->value)};
    b->~Bucket();
    return out;
  }
  Pair<K, V> take(Bucket* b) noexcept {
    table_.erase_no_drop(b);
    return take_bucket(b);
  }
  static void drop_rest(RawIter<Bucket>& it) noexcept(NOTHROW_DROP) {
    // If one destructor panics, the guard destroys the rest while the panic unwinds.
    struct Rest {
      RawIter<Bucket>* it;
      ~Rest() noexcept(NOTHROW_DROP) {
        while (Bucket* b = it->next()) b->~Bucket();
      }
    } rest{&it};
    while (Bucket* b = it.next()) b->~Bucket();
  }

  template <class E>
  void insert_from(E&& e) {
    using D = std::remove_cvref_t<E>;
    if constexpr (hash_map_internal::IsKeyValue<D>::value) {
      insert(K(e.key()), V(e.value()));
    } else if constexpr (requires { e.first; }) {
      if constexpr (std::is_rvalue_reference_v<E&&> && !std::is_const_v<std::remove_reference_t<E>>)
        insert(K(static_cast<D&&>(e).first), V(static_cast<D&&>(e).second));
      else
        insert(K(e.first), V(e.second));
    } else {
      if constexpr (std::is_rvalue_reference_v<E&&> && !std::is_const_v<std::remove_reference_t<E>>)
        insert(K(static_cast<D&&>(e).key), V(static_cast<D&&>(e).value));
      else
        insert(K(e.key), V(e.value));
    }
  }

  Table table_;
  [[no_unique_address]] S hash_builder_{};
};

}  // namespace vrel::collections

namespace vrel::fmt {
// The map form: {k: v, k: v}.
template <class K, class V, class S>
struct Debug<collections::HashMap<K, V, S>> {
  static Result fmt(const collections::HashMap<K, V, S>& m, Formatter& f) {
    DebugMap d = f.debug_map();
    for (auto [k, v] : m) d.entry(k, v);
    return d.finish();
  }
};
}  // namespace vrel::fmt
