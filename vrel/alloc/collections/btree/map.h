// `BTreeMap<K, V>`: the ordered map. Entries are kept in ascending order of their keys, in a
// B-tree of wide nodes (up to 11 entries each), so lookups, insertions and removals touch
// O(log n) nodes and iteration walks the entries in order.
//
//   vrel::collections::BTreeMap<vrel::u64, vrel::Str> m;
//   m.insert(3, "three");   m.get(3);   for (auto [k, v] : m) use(k, v);
//
// Keys are ordered by `<=>` unless a comparator is given: `Compare(a, b)` returns an ordering,
// and lookups take anything the comparator can compare with a key. The order must be total and
// must not change while a key is in the map (the map then stays memory-safe, but which entries
// are found is unspecified). The map owns its keys and values; nodes come from the global
// allocator (failure goes to the allocation-error handler). Elements move by relocation, so
// their move constructors must not throw. Iterators and entries borrow the map: changing the
// map's structure while one is alive invalidates it. Releasing the map (or running its
// consuming iterator) destroys the entries in ascending key order. `range` panics when its start
// is after its end, or when both are the same excluded key.
#pragma once

#include "vrel/alloc/collections/btree/node.h"
#include "vrel/alloc/collections/key_value.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panicking.h"
#include "vrel/core/slice/sort/relocate.h"
#include "vrel/core/types.h"

#include <compare>
#include <new>
#include <type_traits>
#include <utility>

namespace vrel::collections {

// The default key order: `a <=> b`.
struct ThreeWay {
  template <class A, class B>
  constexpr auto operator()(const A& a, const B& b) const {
    return a <=> b;
  }
};

// One end of a key range: `Bound<Q>::included(x)`, `excluded(x)` or `unbounded()`. Borrows
// the key.
template <class Q>
class Bound {
 public:
  enum class Kind : u8 { Included, Excluded, Unbounded };
  static constexpr Bound included(const Q& k) noexcept { return Bound(Kind::Included, &k); }
  static constexpr Bound excluded(const Q& k) noexcept { return Bound(Kind::Excluded, &k); }
  static constexpr Bound unbounded() noexcept { return Bound(Kind::Unbounded, nullptr); }
  constexpr Kind kind() const noexcept { return kind_; }
  constexpr const Q& key() const noexcept { return *key_; }

 private:
  constexpr Bound(Kind k, const Q* p) noexcept : kind_(k), key_(p) {}
  Kind kind_;
  const Q* key_;
};

template <class K, class V, class Compare>
class BTreeMap;

namespace btree_internal {

using btree_internal::KvHandle;
using btree_internal::LeafEdge;
using btree_internal::NodeOps;

// Range-for over anything with `next()` returning an `Option`. `Holder` is the iterator itself
// (small, copyable iterators) or a pointer to it (the consuming one).
struct CursorEnd {};

template <class It, bool BY_POINTER>
class Cursor {
  using Item = decltype(std::declval<It&>().next());

 public:
  using End = CursorEnd;
  explicit Cursor(It& it) : it_(hold(it)), cur_(get().next()) {}
  decltype(auto) operator*() const { return *cur_; }
  Cursor& operator++() {
    cur_ = get().next();
    return *this;
  }
  bool operator!=(End) const { return cur_.is_some(); }
  bool operator==(End) const { return cur_.is_none(); }

 private:
  using Holder = std::conditional_t<BY_POINTER, It*, It>;
  static Holder hold(It& it) {
    if constexpr (BY_POINTER)
      return &it;
    else
      return it;
  }
  It& get() {
    if constexpr (BY_POINTER)
      return *it_;
    else
      return it_;
  }
  Holder it_;
  Item cur_;
};

// In-order iteration between two leaf edges, from either end. With MUT the values are
// writable.
template <class K, class V, bool MUT>
class RawIter {
  using Ops = NodeOps<K, V>;
  using Edge = LeafEdge<K, V>;
  using Val = std::conditional_t<MUT, V, const V>;

 public:
  using Item = KeyValue<K, Val>;

  RawIter() noexcept : front_{nullptr, 0}, back_{nullptr, 0}, length_(0) {}
  RawIter(Edge front, Edge back, usize length) noexcept : front_(front), back_(back), length_(length) {}

  Option<Item> next() noexcept {
    if (length_ == 0) return None;
    --length_;
    auto kv = Ops::next_kv(front_);
    front_ = Ops::next_leaf_edge(kv);
    return item(kv);
  }
  Option<Item> next_back() noexcept {
    if (length_ == 0) return None;
    --length_;
    auto kv = Ops::prev_kv(back_);
    back_ = Ops::prev_leaf_edge(kv);
    return item(kv);
  }
  usize len() const noexcept { return length_; }

  Cursor<RawIter, false> begin() { return Cursor<RawIter, false>(*this); }
  CursorEnd end() const { return {}; }

 private:
  static Item item(KvHandle<K, V> kv) noexcept { return Item(&kv.node->keys[kv.idx], &kv.node->vals[kv.idx]); }
  Edge front_, back_;
  usize length_;
};

// The entries between two leaf edges; it ends when the two ends meet.
template <class K, class V, bool MUT>
class RawRange {
  using Ops = NodeOps<K, V>;
  using Edge = LeafEdge<K, V>;
  using Val = std::conditional_t<MUT, V, const V>;

 public:
  using Item = KeyValue<K, Val>;

  RawRange() noexcept : front_{nullptr, 0}, back_{nullptr, 0} {}
  RawRange(Edge front, Edge back) noexcept : front_(front), back_(back) {}

  Option<Item> next() noexcept {
    if (front_ == back_) return None;
    auto kv = Ops::next_kv(front_);
    front_ = Ops::next_leaf_edge(kv);
    return Item(&kv.node->keys[kv.idx], &kv.node->vals[kv.idx]);
  }
  Option<Item> next_back() noexcept {
    if (front_ == back_) return None;
    auto kv = Ops::prev_kv(back_);
    back_ = Ops::prev_leaf_edge(kv);
    return Item(&kv.node->keys[kv.idx], &kv.node->vals[kv.idx]);
  }

  Cursor<RawRange, false> begin() { return Cursor<RawRange, false>(*this); }
  CursorEnd end() const { return {}; }

 private:
  Edge front_, back_;
};

// Keys or values of an iterator.
template <class It, bool KEYS>
class Project {
 public:
  explicit Project(It it) noexcept : it_(it) {}
  auto next() noexcept { return project(it_.next()); }
  auto next_back() noexcept { return project(it_.next_back()); }
  usize len() const noexcept { return it_.len(); }
  Cursor<Project, false> begin() { return Cursor<Project, false>(*this); }
  CursorEnd end() const { return {}; }

 private:
  template <class Item>
  static auto project(Option<Item> o) noexcept {
    using Out = std::conditional_t<KEYS, decltype(o->key()), decltype(o->value())>;
    if (o.is_none()) return Option<Out>();
    if constexpr (KEYS)
      return Option<Out>(o->key());
    else
      return Option<Out>(o->value());
  }
  It it_;
};

}  // namespace btree_internal

template <class K, class V, class Compare = ThreeWay>
class BTreeMap {
  using Ops = btree_internal::NodeOps<K, V>;
  using Leaf = btree_internal::LeafNode<K, V>;
  using Internal = btree_internal::InternalNode<K, V>;
  using Edge = btree_internal::LeafEdge<K, V>;
  using Kv = btree_internal::KvHandle<K, V>;
  static_assert(sort_internal::RELOCATABLE<K> && sort_internal::RELOCATABLE<V>,
                "keys and values must move without throwing");

  static constexpr bool NOTHROW_DROP = std::is_nothrow_destructible_v<K> && std::is_nothrow_destructible_v<V>;

 public:
  using Iter = btree_internal::RawIter<K, V, false>;
  using IterMut = btree_internal::RawIter<K, V, true>;
  using Range = btree_internal::RawRange<K, V, false>;
  using RangeMut = btree_internal::RawRange<K, V, true>;
  using Keys = btree_internal::Project<Iter, true>;
  using Values = btree_internal::Project<Iter, false>;
  using ValuesMut = btree_internal::Project<IterMut, false>;
  class IntoIter;
  class VacantEntry;
  class OccupiedEntry;
  using Entry = collections::Entry<K, V, OccupiedEntry, VacantEntry>;

  BTreeMap() noexcept(std::is_nothrow_default_constructible_v<Compare>) = default;
  explicit BTreeMap(Compare cmp) noexcept : cmp_(static_cast<Compare&&>(cmp)) {}
  BTreeMap(const BTreeMap& o) : cmp_(o.cmp_) {
    if (o.root_ != nullptr) {
      BTreeMap c = clone_subtree(o.root_, o.height_);
      take_tree(c);
    }
  }
  BTreeMap(BTreeMap&& o) noexcept : cmp_(static_cast<Compare&&>(o.cmp_)) { take_tree(o); }
  BTreeMap& operator=(const BTreeMap& o) {
    if (this != &o) {
      BTreeMap c(o);
      *this = static_cast<BTreeMap&&>(c);
    }
    return *this;
  }
  BTreeMap& operator=(BTreeMap&& o) noexcept(NOTHROW_DROP) {
    if (this != &o) {
      BTreeMap old(static_cast<BTreeMap&&>(*this));
      cmp_ = static_cast<Compare&&>(o.cmp_);
      take_tree(o);
    }
    return *this;
  }
  ~BTreeMap() noexcept(NOTHROW_DROP) {
    if (root_ != nullptr) {
      IntoIter rest(*this);
    }
  }

  usize len() const noexcept { return length_; }
  bool is_empty() const noexcept { return length_ == 0; }

  // Inserts or replaces. When the key is present its value is replaced and the old value
  // returned; the map keeps the key it had and `key` is released.
  Option<V> insert(K key, V value) {
    if (root_ == nullptr) {
      root_ = Ops::new_leaf();
      height_ = 0;
    }
    Found f = search(key);
    if (f.found) return Option<V>(replace_value(&f.node->vals[f.idx], value));
    insert_recursing(f.node, f.idx, key, value);
    ++length_;
    return None;
  }

  template <class Q>
  Option<V> remove(const Q& key) {
    Option<Pair<K, V>> e = remove_entry(key);
    if (e.is_none()) return None;
    return Option<V>(static_cast<V&&>(e->value));
  }
  template <class Q>
  Option<Pair<K, V>> remove_entry(const Q& key) {
    if (root_ == nullptr) return None;
    Found f = search(key);
    if (!f.found) return None;
    return remove_kv(Kv{f.node, f.height, f.idx});
  }

  template <class Q>
  Option<const V&> get(const Q& key) const {
    if (root_ == nullptr) return None;
    Found f = search(key);
    if (!f.found) return None;
    return Option<const V&>(f.node->vals[f.idx]);
  }
  template <class Q>
  Option<V&> get_mut(const Q& key) {
    if (root_ == nullptr) return None;
    Found f = search(key);
    if (!f.found) return None;
    return Option<V&>(f.node->vals[f.idx]);
  }
  template <class Q>
  Option<KeyValue<K, const V>> get_key_value(const Q& key) const {
    if (root_ == nullptr) return None;
    Found f = search(key);
    if (!f.found) return None;
    return KeyValue<K, const V>(&f.node->keys[f.idx], &f.node->vals[f.idx]);
  }
  template <class Q>
  bool contains_key(const Q& key) const {
    return root_ != nullptr && search(key).found;
  }

  Option<KeyValue<K, const V>> first_key_value() const noexcept {
    if (length_ == 0) return None;
    Leaf* l = Ops::first_leaf(root_, height_);
    return KeyValue<K, const V>(&l->keys[0], &l->vals[0]);
  }
  Option<KeyValue<K, const V>> last_key_value() const noexcept {
    if (length_ == 0) return None;
    Leaf* l = Ops::last_leaf(root_, height_);
    return KeyValue<K, const V>(&l->keys[l->len - 1], &l->vals[l->len - 1]);
  }
  Option<Pair<K, V>> pop_first() {
    if (length_ == 0) return None;
    return remove_kv(Kv{Ops::first_leaf(root_, height_), 0, 0});
  }
  Option<Pair<K, V>> pop_last() {
    if (length_ == 0) return None;
    Leaf* l = Ops::last_leaf(root_, height_);
    return remove_kv(Kv{l, 0, usize{l->len} - 1u});
  }

  // The place of `key`: occupied when present, else vacant (holding `key` until it is inserted).
  Entry entry(K key) {
    if (root_ == nullptr) return Entry(VacantEntry(this, static_cast<K&&>(key), nullptr, 0));
    Found f = search(key);
    if (f.found) return Entry(OccupiedEntry(this, Kv{f.node, f.height, f.idx}));
    return Entry(VacantEntry(this, static_cast<K&&>(key), f.node, f.idx));
  }

  // Removes every entry (in ascending key order) and frees every node.
  void clear() noexcept(NOTHROW_DROP) { BTreeMap old(static_cast<BTreeMap&&>(*this)); }

  Iter iter() const noexcept {
    Edge f, b;
    if (!full_range(f, b)) return Iter();
    return Iter(f, b, length_);
  }
  IterMut iter_mut() noexcept {
    Edge f, b;
    if (!full_range(f, b)) return IterMut();
    return IterMut(f, b, length_);
  }
  Keys keys() const noexcept { return Keys(iter()); }
  Values values() const noexcept { return Values(iter()); }
  ValuesMut values_mut() noexcept { return ValuesMut(iter_mut()); }

  // The entries with keys between two bounds.
  template <class Q>
  Range range(Bound<Q> lo, Bound<Q> hi, Location loc = {}) const {
    Edge f, b;
    if (!range_edges(lo, hi, f, b, loc)) return Range();
    return Range(f, b);
  }
  template <class Q>
  RangeMut range_mut(Bound<Q> lo, Bound<Q> hi, Location loc = {}) {
    Edge f, b;
    if (!range_edges(lo, hi, f, b, loc)) return RangeMut();
    return RangeMut(f, b);
  }

  // Takes the entries out in ascending order (or from the back), leaving this map empty.
  IntoIter into_iter() noexcept { return IntoIter(*this); }

  // Range-for: `for (auto [k, v] : map)`.
  btree_internal::Cursor<Iter, false> begin() const noexcept {
    Iter it = iter();
    return btree_internal::Cursor<Iter, false>(it);
  }
  btree_internal::CursorEnd end() const noexcept { return {}; }

  bool operator==(const BTreeMap& o) const {
    if (length_ != o.length_) return false;
    Iter a = iter(), b = o.iter();
    for (auto x = a.next(); x.is_some(); x = a.next()) {
      auto y = b.next();
      if (!(x->key() == y->key()) || !(x->value() == y->value())) return false;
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
      V* out;
      if (leaf_ == nullptr) {
        map_->root_ = Ops::new_leaf();
        map_->height_ = 0;
        Ops::leaf_insert_fit(map_->root_, 0, key_, value);
        out = &map_->root_->vals[0];
      } else {
        out = map_->insert_recursing(leaf_, idx_, key_, value);
      }
      ++map_->length_;
      return *out;
    }

   private:
    friend class BTreeMap;
    VacantEntry(BTreeMap* m, K&& key, Leaf* leaf, usize idx) : map_(m), key_(static_cast<K&&>(key)), leaf_(leaf), idx_(idx) {}
    BTreeMap* map_;
    K key_;
    Leaf* leaf_;  // null: the map has no root yet
    usize idx_;
  };

  class OccupiedEntry {
   public:
    const K& key() const noexcept { return kv_.node->keys[kv_.idx]; }
    V& get() const noexcept { return kv_.node->vals[kv_.idx]; }
    V& into_mut() && noexcept { return kv_.node->vals[kv_.idx]; }
    // Replaces the value; returns the old one.
    V insert(V value) { return replace_value(&kv_.node->vals[kv_.idx], value); }
    Pair<K, V> remove_entry() && { return map_->remove_kv(kv_); }
    V remove() && { return static_cast<V&&>(map_->remove_kv(kv_).value); }

   private:
    friend class BTreeMap;
    OccupiedEntry(BTreeMap* m, Kv kv) noexcept : map_(m), kv_(kv) {}
    BTreeMap* map_;
    Kv kv_;
  };

  // ---- the consuming iterator ----------------------------------------------------------------

  // Hands out the entries by value from either end; each node is freed as soon as both ends
  // have left it. Releasing the iterator releases what is left, in ascending order.
  class IntoIter {
   public:
    explicit IntoIter(BTreeMap& m) noexcept : front_{nullptr, 0}, back_{nullptr, 0}, length_(m.length_) {
      if (m.root_ != nullptr) {
        Ops::full_range(m.root_, m.height_, front_, back_);
        m.root_ = nullptr;
        m.height_ = 0;
        m.length_ = 0;
      }
    }
    IntoIter(IntoIter&& o) noexcept : front_(o.front_), back_(o.back_), length_(o.length_) {
      o.front_ = o.back_ = Edge{nullptr, 0};
      o.length_ = 0;
    }
    IntoIter(const IntoIter&) = delete;
    IntoIter& operator=(const IntoIter&) = delete;
    IntoIter& operator=(IntoIter&&) = delete;
    ~IntoIter() noexcept(NOTHROW_DROP) {
      // If releasing an entry panics, the guard carries on with the rest while unwinding.
      struct Guard {
        IntoIter* it;
        ~Guard() noexcept(NOTHROW_DROP) { it->drop_rest(); }
      } guard{this};
      drop_rest();
    }

    Option<Pair<K, V>> next() {
      if (length_ == 0) {
        finish();
        return None;
      }
      --length_;
      Kv kv = Ops::next_kv_dealloc(front_);
      front_ = Ops::next_leaf_edge(kv);
      return take(kv);
    }
    Option<Pair<K, V>> next_back() {
      if (length_ == 0) {
        finish();
        return None;
      }
      --length_;
      Kv kv = Ops::prev_kv_dealloc(back_);
      back_ = Ops::prev_leaf_edge(kv);
      return take(kv);
    }
    usize len() const noexcept { return length_; }

    btree_internal::Cursor<IntoIter, true> begin() { return btree_internal::Cursor<IntoIter, true>(*this); }
    btree_internal::CursorEnd end() const { return {}; }

   private:
    static Option<Pair<K, V>> take(Kv kv) {
      K* k = &kv.node->keys[kv.idx];
      V* v = &kv.node->vals[kv.idx];
      Option<Pair<K, V>> out(Pair<K, V>{static_cast<K&&>(*k), static_cast<V&&>(*v)});
      k->~K();
      v->~V();
      return out;
    }
    // Both ends have met: free the nodes on the path from there to the root.
    void finish() noexcept {
      if (front_.node != nullptr) Ops::dealloc_path(front_.node);
      front_ = back_ = Edge{nullptr, 0};
    }
    void drop_rest() noexcept(NOTHROW_DROP) {
      while (length_ > 0) {
        --length_;
        Kv kv = Ops::next_kv_dealloc(front_);
        front_ = Ops::next_leaf_edge(kv);
        // The value goes even if releasing the key panics.
        struct DropValue {
          V* v;
          ~DropValue() noexcept(std::is_nothrow_destructible_v<V>) { v->~V(); }
        } dv{&kv.node->vals[kv.idx]};
        kv.node->keys[kv.idx].~K();
      }
      finish();
    }

    Edge front_, back_;
    usize length_;
  };

 private:
  friend struct btree_internal::Inspect;

  // Swaps a new value into an entry and returns the old one. Between the two steps the slot
  // holds no value, so a panic there (from a destructor) must not unwind past the map: it
  // ends the process instead (`noexcept`).
  static V replace_value(V* slot, V& value) noexcept {
    V old(static_cast<V&&>(*slot));
    slot->~V();
    ::new (static_cast<void*>(slot)) V(static_cast<V&&>(value));
    return old;
  }

  template <class Q>
  static constexpr bool COUNTING_SEARCH =
      std::is_same_v<Compare, ThreeWay> && std::is_same_v<Q, K> && std::is_integral_v<K>;

  struct Found {
    Leaf* node;
    usize height;
    usize idx;
    bool found;
  };

  // From the root: at each node compare with its keys from left to right; an equal key is the
  // answer, a greater one (or the end) names the edge to go down.
  template <class Q>
  Found search(const Q& key) const {
    Leaf* n = root_;
    usize h = height_;
    for (;;) {
      if (h > 0) {
        // The child pointers lie past the values: ask for them while the keys are scanned.
        Leaf* const* edges = Ops::as_internal(n)->edges;
        __builtin_prefetch(edges);
        __builtin_prefetch(edges + btree_internal::CAPACITY);
      }
      usize len = n->len, i;
      if constexpr (COUNTING_SEARCH<Q>) {
        // Integers in their natural order: count the keys below the wanted one without
        // branching (the same position the scan stops at, without a mispredicted exit).
        i = 0;
        for (usize j = 0; j < len; ++j) i += n->keys[j] < key;
        if (i < len && n->keys[i] == key) return Found{n, h, i, true};
      } else {
        for (i = 0; i < len; ++i) {
          auto c = cmp_(key, n->keys[i]);
          if (c > 0) continue;
          if (c == 0) return Found{n, h, i, true};
          break;
        }
      }
      if (h == 0) return Found{n, 0, i, false};
      n = Ops::child(n, i);
      --h;
    }
  }

  // The leaf edge before the first key that is greater than `key` (or not less, without
  // `past_equal`).
  template <class Q>
  Edge lower_edge(const Q& key, bool past_equal) const {
    Leaf* n = root_;
    usize h = height_;
    for (;;) {
      usize len = n->len, i = 0;
      for (; i < len; ++i) {
        auto c = cmp_(key, n->keys[i]);
        if (!(c > 0 || (past_equal && c == 0))) break;
      }
      if (h == 0) return Edge{n, i};
      n = Ops::child(n, i);
      --h;
    }
  }

  bool full_range(Edge& f, Edge& b) const {
    if (root_ == nullptr) return false;
    Ops::full_range(root_, height_, f, b);
    return true;
  }

  template <class Q>
  bool range_edges(const Bound<Q>& lo, const Bound<Q>& hi, Edge& f, Edge& b, const Location& loc) const {
    using Kind = typename Bound<Q>::Kind;
    if (lo.kind() != Kind::Unbounded && hi.kind() != Kind::Unbounded) {
      auto c = cmp_(lo.key(), hi.key());
      if (c > 0) panicking::panic("BTreeMap::range: the start is greater than the end", loc);
      if (c == 0 && lo.kind() == Kind::Excluded && hi.kind() == Kind::Excluded)
        panicking::panic("BTreeMap::range: the start and the end are the same excluded key", loc);
    }
    if (root_ == nullptr) return false;
    Ops::full_range(root_, height_, f, b);
    if (lo.kind() != Kind::Unbounded) f = lower_edge(lo.key(), lo.kind() == Kind::Excluded);
    if (hi.kind() != Kind::Unbounded) b = lower_edge(hi.key(), hi.kind() == Kind::Included);
    return true;
  }

  // Puts the entry at a leaf edge, splitting full nodes on the way up; returns where its value
  // ended up.
  V* insert_recursing(Leaf* leaf, usize idx, K& key, V& val) {
    if (leaf->len < btree_internal::CAPACITY) {
      Ops::leaf_insert_fit(leaf, idx, key, val);
      return &leaf->vals[idx];
    }
    btree_internal::SplitPoint sp = btree_internal::splitpoint(idx);
    Leaf* right = Ops::new_leaf();
    sort_internal::Slot<K> mk;
    sort_internal::Slot<V> mv;
    Ops::split(leaf, 0, sp.middle, right, mk.ptr(), mv.ptr());
    Leaf* target = sp.left ? leaf : right;
    Ops::leaf_insert_fit(target, sp.insert_idx, key, val);
    V* out = &target->vals[sp.insert_idx];
    insert_upwards(leaf, 0, *mk.ptr(), *mv.ptr(), right);
    return out;
  }

  // `left` (at `height`) has just split into itself and `right`, with the entry key/val between
  // them: put that entry and `right` into the parent, splitting it in turn when full. Takes the
  // entry over: key and val are raw storage afterwards.
  VREL_NOINLINE void insert_upwards(Leaf* left, usize height, K& key, V& val, Leaf* right) {
    sort_internal::Slot<K> mk;
    sort_internal::Slot<V> mv;
    K* k = &key;
    V* v = &val;
    for (;;) {
      Internal* parent = left->parent;
      if (parent == nullptr) {
        // The root split: a new root above it, one level up.
        Internal* root = Ops::new_internal();
        root->edges[0] = root_;
        Ops::set_parent_link(root_, root, 0);
        root_ = root;
        height_ += 1;
        Ops::push(root, height_, *k, *v, right, height);
        k->~K();
        v->~V();
        return;
      }
      usize idx = left->parent_idx;
      usize parent_height = height + 1;
      if (parent->len < btree_internal::CAPACITY) {
        Ops::internal_insert_fit(parent, parent_height, idx, *k, *v, right, height);
        k->~K();
        v->~V();
        return;
      }
      btree_internal::SplitPoint sp = btree_internal::splitpoint(idx);
      Internal* new_right = Ops::new_internal();
      sort_internal::Slot<K> nk;
      sort_internal::Slot<V> nv;
      Ops::split(parent, parent_height, sp.middle, new_right, nk.ptr(), nv.ptr());
      Internal* target = sp.left ? parent : new_right;
      Ops::internal_insert_fit(target, parent_height, sp.insert_idx, *k, *v, right, height);
      k->~K();
      v->~V();
      sort_internal::relocate(mk.ptr(), nk.ptr());
      sort_internal::relocate(mv.ptr(), nv.ptr());
      k = mk.ptr();
      v = mv.ptr();
      left = parent;
      right = new_right;
      height = parent_height;
    }
  }

  // Removes an entry and returns it; rebalances and, when the root ran empty, shrinks the tree.
  Pair<K, V> remove_kv(Kv kv) {
    sort_internal::Slot<K> ok;
    sort_internal::Slot<V> ov;
    bool emptied_internal_root = false;
    if (kv.height == 0) {
      remove_leaf_kv(kv.node, kv.idx, ok.ptr(), ov.ptr(), emptied_internal_root);
    } else {
      // Take out the predecessor (the last entry of the left subtree, always in a leaf) and put
      // it in this entry's place. Rebalancing may move this entry, so find it again from the
      // predecessor's old position: it is the next entry after it.
      Leaf* leaf = Ops::last_leaf(Ops::child(kv.node, kv.idx), kv.height - 1);
      sort_internal::Slot<K> pk;
      sort_internal::Slot<V> pv;
      Edge pos = remove_leaf_kv(leaf, usize{leaf->len} - 1u, pk.ptr(), pv.ptr(), emptied_internal_root);
      Kv internal = Ops::next_kv(pos);
      sort_internal::relocate(ok.ptr(), &internal.node->keys[internal.idx]);
      sort_internal::relocate(ov.ptr(), &internal.node->vals[internal.idx]);
      sort_internal::relocate(&internal.node->keys[internal.idx], pk.ptr());
      sort_internal::relocate(&internal.node->vals[internal.idx], pv.ptr());
    }
    --length_;
    if (emptied_internal_root) pop_internal_level();
    Pair<K, V> out{static_cast<K&&>(*ok.ptr()), static_cast<V&&>(*ov.ptr())};
    ok.ptr()->~K();
    ov.ptr()->~V();
    return out;
  }

  // Takes entry `idx` out of a leaf into out_k/out_v, then refills the leaf from a sibling if it
  // fell below the minimum, and its ancestors after a merge. Returns the leaf edge where the
  // entry was, as it is after the rebalancing.
  Edge remove_leaf_kv(Leaf* leaf, usize idx, K* out_k, V* out_v, bool& emptied_internal_root) {
    usize len = leaf->len;
    sort_internal::relocate(out_k, &leaf->keys[idx]);
    sort_internal::relocate(out_v, &leaf->vals[idx]);
    Ops::shift_kvs(leaf, idx + 1, len - idx - 1, -1);
    leaf->len = static_cast<u16>(len - 1);
    Edge pos{leaf, idx};
    if (len - 1 >= btree_internal::MIN_LEN || leaf->parent == nullptr) return pos;
    return fix_underfull_leaf(pos, emptied_internal_root);
  }

  VREL_NOINLINE Edge fix_underfull_leaf(Edge pos, bool& emptied_internal_root) {
    bool is_right;
    auto ctx = Ops::choose_parent_kv(pos.node, 0, is_right);
    if (Ops::can_merge(ctx)) {
      pos = Ops::merge_tracking_child_edge(ctx, is_right, pos.idx);
      fix_ancestors(ctx.parent, 1, emptied_internal_root);
    } else if (is_right) {
      Ops::bulk_steal_left(ctx, 1, 0, 0);
      pos.idx += 1;
    } else {
      Ops::bulk_steal_right(ctx, 1, 0, 0);
    }
    return pos;
  }

  // Walks up from an internal node that may have lost an entry to a merge below.
  static void fix_ancestors(Leaf* node, usize height, bool& emptied_internal_root) {
    for (;;) {
      usize len = node->len;
      if (len == 0) {
        emptied_internal_root = true;  // only the root can run empty
        return;
      }
      if (len >= btree_internal::MIN_LEN || node->parent == nullptr) return;
      bool is_right;
      auto ctx = Ops::choose_parent_kv(node, height, is_right);
      if (Ops::can_merge(ctx)) {
        node = Ops::merge_tracking_parent(ctx);
        ++height;
        continue;
      }
      if (is_right)
        Ops::bulk_steal_left(ctx, 1, height, height);
      else
        Ops::bulk_steal_right(ctx, 1, height, height);
      return;
    }
  }

  // The root has no entries left: its only child becomes the root.
  void pop_internal_level() {
    VREL_BTREE_ASSERT(height_ > 0, "self.height > 0");
    Leaf* old = root_;
    root_ = Ops::child(old, 0);
    root_->parent = nullptr;
    height_ -= 1;
    Ops::free_node(old, height_ + 1);
  }

  // A copy of the subtree, built as a map of its own so that a copy constructor that panics
  // midway releases what was built so far.
  static BTreeMap clone_subtree(Leaf* src, usize height) {
    BTreeMap out;
    if (height == 0) {
      Leaf* leaf = Ops::new_leaf();
      out.root_ = leaf;
      for (usize i = 0; i < src->len; ++i) {
        K k(src->keys[i]);
        V v(src->vals[i]);
        Ops::leaf_insert_fit(leaf, i, k, v);
        ++out.length_;
      }
      return out;
    }
    out = clone_subtree(Ops::child(src, 0), height - 1);
    Internal* root = Ops::new_internal();
    root->edges[0] = out.root_;
    Ops::set_parent_link(out.root_, root, 0);
    out.root_ = root;
    out.height_ = height;
    for (usize i = 0; i < src->len; ++i) {
      K k(src->keys[i]);
      V v(src->vals[i]);
      BTreeMap sub = clone_subtree(Ops::child(src, i + 1), height - 1);
      Ops::push(root, height, k, v, sub.root_, sub.height_);
      out.length_ += 1 + sub.length_;
      sub.root_ = nullptr;
      sub.length_ = 0;
    }
    return out;
  }

  void take_tree(BTreeMap& o) noexcept {
    root_ = o.root_;
    height_ = o.height_;
    length_ = o.length_;
    o.root_ = nullptr;
    o.height_ = 0;
    o.length_ = 0;
  }

  // The root node (null until the first insertion) and its height (0: the root is a leaf).
  Leaf* root_ = nullptr;
  usize height_ = 0;
  usize length_ = 0;
  [[no_unique_address]] Compare cmp_{};
};

}  // namespace vrel::collections

namespace vrel::fmt {
// The map form: {k: v, k: v}.
template <class K, class V, class C>
struct Debug<collections::BTreeMap<K, V, C>> {
  static Result fmt(const collections::BTreeMap<K, V, C>& m, Formatter& f) {
    DebugMap d = f.debug_map();
    auto it = m.iter();
    for (auto e = it.next(); e.is_some(); e = it.next()) d.entry(e->key(), e->value());
    return d.finish();
  }
};
}  // namespace vrel::fmt
