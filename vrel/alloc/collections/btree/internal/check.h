// A structural check of an ordered map, for tests and fuzzers: walks every node and reports the
// first broken invariant (node lengths, parent links, key order inside and across nodes, equal
// leaf depth, the entry count).
#pragma once

#include "vrel/alloc/collections/btree/map.h"
#include "vrel/alloc/collections/btree/node.h"
#include "vrel/core/types.h"

namespace vrel::collections::btree_internal {

// The checks below reach the map's own fields through here; only the length comes from `len()`.
struct Inspect {
  template <class K, class V, class C>
  static LeafNode<K, V>* root(const collections::BTreeMap<K, V, C>& m) noexcept {
    return m.root_;
  }
  template <class K, class V, class C>
  static usize height(const collections::BTreeMap<K, V, C>& m) noexcept {
    return m.height_;
  }
  template <class K, class V, class C>
  static const C& compare(const collections::BTreeMap<K, V, C>& m) noexcept {
    return m.cmp_;
  }
};

template <class K, class V, class C>
struct Checker {
  using Leaf = LeafNode<K, V>;
  using Internal = InternalNode<K, V>;
  const C& cmp;
  // Entries summed over the visited nodes; compared with the map's length only after a walk
  // without errors, because a failure cuts the walk short.
  usize count = 0;
  const char* error = nullptr;

  void fail(const char* e) {
    if (error == nullptr) error = e;
  }

  // `lo` and `hi` are exclusive bounds inherited from the separators above, null where that side
  // is open. `height` is the number of levels below `n`, so 0 means a leaf. A null `parent` marks
  // the root, which is exempt from the index and `MIN_LEN` checks.
  void node(Leaf* n, usize height, const K* lo, const K* hi, Internal* parent, usize parent_idx) {
    if (error != nullptr) return;
    bool is_root = parent == nullptr;
    if (n->parent != parent) return fail("a child's parent link does not point to its parent");
    if (!is_root && n->parent_idx != parent_idx) return fail("a child's index in its parent is wrong");
    // Must precede the loops below, which index keys and edges by `len`.
    if (n->len > CAPACITY) return fail("a node holds more than CAPACITY entries");
    if (!is_root && n->len < MIN_LEN) return fail("a non-root node holds fewer than MIN_LEN entries");
    if (is_root && height > 0 && n->len == 0) return fail("an internal root has no entries");
    for (usize i = 0; i < n->len; ++i) {
      // Equal neighbours fail too, so duplicates are caught here.
      if (i > 0 && !(cmp(n->keys[i - 1], n->keys[i]) < 0)) return fail("keys in a node are not strictly ascending");
      if (lo != nullptr && !(cmp(*lo, n->keys[i]) < 0)) return fail("a key is not above its left separator");
      if (hi != nullptr && !(cmp(n->keys[i], *hi) < 0)) return fail("a key is not below its right separator");
    }
    count += n->len;
    if (height == 0) return;
    // The cast relies on the height counted down from the map's, as nothing in the node is
    // consulted to tell a leaf from an internal node.
    Internal* in = static_cast<Internal*>(n);
    // A node with `len` keys has `len + 1` edges. With keys 10 and 20 in the root, the children
    // get the bounds (null, 10), (10, 20) and (20, null).
    for (usize i = 0; i <= n->len; ++i)
      node(in->edges[i], height - 1, i == 0 ? lo : &n->keys[i - 1], i == n->len ? hi : &n->keys[i], in, i);
  }
};

// Null when the map is sound, else what is wrong.
template <class K, class V, class C>
const char* check_invariants(const collections::BTreeMap<K, V, C>& m) {
  LeafNode<K, V>* root = Inspect::root(m);
  // A map without a root is sound only when its length and height are both 0.
  if (root == nullptr) return m.len() == 0 && Inspect::height(m) == 0 ? nullptr : "no root but entries or height";
  Checker<K, V, C> c{Inspect::compare(m)};
  c.node(root, Inspect::height(m), nullptr, nullptr, nullptr, 0);
  if (c.error != nullptr) return c.error;
  if (c.count != m.len()) return "the entry count differs from the length";
  return nullptr;
}

}  // namespace vrel::collections::btree_internal
