// The nodes of the ordered map and the operations that keep the tree's shape.
//
// Not for direct use: `BTreeMap` ("vrel/alloc/collections/btree/map.h") is the interface. The
// map holds a root pointer and its height; a node does not know its own height, so every
// operation here is handed the height of the node it works on (0 = leaf) and uses it to tell
// leaves from internal nodes and to free each node with the size of its kind.
//
// Shape (B = 6):
//   - every node holds at most CAPACITY = 2B - 1 = 11 entries; every node but the root at least
//     B - 1 = 5 (splits leave at least 5 on each side, removals rebalance below 5);
//   - an internal node of length n has children 0 ..= n, and child i holds the keys between
//     key i - 1 and key i; each child records its parent and its index there;
//   - all leaves are at the same depth.
// Entries move between and inside nodes by relocation ("vrel/core/slice/sort/relocate.h"): the
// first `len` key and value slots of a node hold live objects, the rest are raw storage.
#pragma once

#include "vrel/alloc/collections/btree/internal/node_alloc.h"
#include "vrel/core/macros.h"
#include "vrel/core/panicking.h"
#include "vrel/core/slice/sort/relocate.h"
#include "vrel/core/types.h"

#include <new>

namespace vrel::collections::btree_internal {

inline constexpr usize B = 6;
inline constexpr usize CAPACITY = 2 * B - 1;
inline constexpr usize MIN_LEN = B - 1;  // of a non-root node once a removal has been rebalanced

// An invariant check whose message names the condition as the tree's own vocabulary states it.
#define VREL_BTREE_ASSERT(cond, text) \
  (VREL_LIKELY(cond) ? (void)0 : ::vrel::panicking::panic("assertion failed: " text, ::vrel::Location{}))

template <class K, class V>
struct InternalNode;

// Test and checker access to a map's root (see "internal/check.h").
struct Inspect;

template <class K, class V>
struct LeafNode {
  InternalNode<K, V>* parent;  // null for the root
  u16 parent_idx;              // which edge of `parent` points here; meaningful when parent is set
  u16 len;                     // live entries: keys[0 .. len], vals[0 .. len]
  union {
    K keys[CAPACITY];
  };
  union {
    V vals[CAPACITY];
  };

  LeafNode() noexcept : parent(nullptr), parent_idx(0), len(0) {}
  ~LeafNode() {}
  LeafNode(const LeafNode&) = delete;
  LeafNode& operator=(const LeafNode&) = delete;
};

template <class K, class V>
struct InternalNode : LeafNode<K, V> {
  LeafNode<K, V>* edges[CAPACITY + 1];  // edges[0 ..= len] are set
  InternalNode() noexcept {}             // (user-provided: nothing is zeroed on allocation)
};

// Where an insertion into a full node splits it: entry `middle` moves up, and the new entry
// goes to the left or the right half at `insert_idx`. Either way both halves end with at least
// MIN_LEN entries.
struct SplitPoint {
  usize middle;
  bool left;
  usize insert_idx;
};

constexpr SplitPoint splitpoint(usize edge_idx) noexcept {
  if (edge_idx < B - 1) return {B - 2, true, edge_idx};  // 0..4: middle 4
  if (edge_idx == B - 1) return {B - 1, true, edge_idx};  // 5: middle 5, new entry ends the left
  if (edge_idx == B) return {B - 1, false, 0};            // 6: middle 5, new entry starts the right
  return {B, false, edge_idx - (B + 1)};                  // 7..11: middle 6
}

// The position just left of or right of an entry, in a leaf: every gap between two entries of
// the map in order is exactly one leaf edge.
template <class K, class V>
struct LeafEdge {
  LeafNode<K, V>* node = nullptr;
  usize idx = 0;
  bool operator==(const LeafEdge&) const = default;
};

// An entry: node, its height, index.
template <class K, class V>
struct KvHandle {
  LeafNode<K, V>* node;
  usize height;
  usize idx;
};

template <class K, class V>
struct NodeOps {
  using Leaf = LeafNode<K, V>;
  using Internal = InternalNode<K, V>;
  using Edge = LeafEdge<K, V>;
  using Kv = KvHandle<K, V>;

  static Internal* as_internal(Leaf* n) noexcept { return static_cast<Internal*>(n); }
  static Leaf* child(Leaf* n, usize i) noexcept { return as_internal(n)->edges[i]; }

  // ---- allocation ------------------------------------------------------------------------

  static Leaf* new_leaf() { return ::new (allocate_node<Leaf>()) Leaf(); }
  static Internal* new_internal() { return ::new (allocate_node<Internal>()) Internal(); }
  // Frees the node's memory (its entries are gone already), with the size of its kind.
  static void free_node(Leaf* n, usize height) noexcept {
    if (height == 0) {
      n->~Leaf();
      deallocate_node(n);
    } else {
      Internal* in = as_internal(n);
      in->~Internal();
      deallocate_node(in);
    }
  }

  // ---- moving entries ----------------------------------------------------------------------

  static void set_parent_link(Leaf* child, Internal* parent, usize idx) noexcept {
    child->parent = parent;
    child->parent_idx = static_cast<u16>(idx);
  }
  static void correct_parent_links(Internal* n, usize from, usize to_inclusive) noexcept {
    for (usize i = from; i <= to_inclusive; ++i) set_parent_link(n->edges[i], n, i);
  }

  // Moves `src_len` keys and values from src[src_from ..] to the empty slots dst[dst_from ..].
  static void move_kvs(Leaf* src, usize src_from, usize src_len, Leaf* dst, usize dst_from, usize dst_len) {
    VREL_BTREE_ASSERT(src_len == dst_len, "src.len() == dst.len()");
    sort_internal::relocate_n(&dst->keys[dst_from], &src->keys[src_from], src_len);
    sort_internal::relocate_n(&dst->vals[dst_from], &src->vals[src_from], src_len);
  }
  static void move_edges(Internal* src, usize src_from, usize src_len, Internal* dst, usize dst_from,
                         usize dst_len) {
    VREL_BTREE_ASSERT(src_len == dst_len, "src.len() == dst.len()");
    for (usize i = 0; i < src_len; ++i) dst->edges[dst_from + i] = src->edges[src_from + i];
  }
  // Shifts keys and values [from, len) of `n` by `by` places (right when by > 0).
  static void shift_kvs(Leaf* n, usize from, usize count, isize by) noexcept {
    sort_internal::relocate_overlapping(n->keys + from + by, n->keys + from, count);
    sort_internal::relocate_overlapping(n->vals + from + by, n->vals + from, count);
  }
  static void shift_edges(Internal* n, usize from, usize count, isize by) noexcept {
    __builtin_memmove(n->edges + from + by, n->edges + from, count * sizeof(Leaf*));
  }

  // ---- insertion ---------------------------------------------------------------------------

  // Room is known: puts the entry at edge `idx` of a leaf.
  static void leaf_insert_fit(Leaf* n, usize idx, K& key, V& val) noexcept {
    usize len = n->len;
    shift_kvs(n, idx, len - idx, 1);
    ::new (static_cast<void*>(&n->keys[idx])) K(static_cast<K&&>(key));
    ::new (static_cast<void*>(&n->vals[idx])) V(static_cast<V&&>(val));
    n->len = static_cast<u16>(len + 1);
  }
  // Room is known: puts the entry at edge `idx` of an internal node and `edge` right after it.
  static void internal_insert_fit(Internal* n, usize height, usize idx, K& key, V& val, Leaf* edge,
                                  usize edge_height) {
    VREL_BTREE_ASSERT(edge_height == height - 1, "edge.height == self.node.height - 1");
    usize len = n->len;
    shift_kvs(n, idx, len - idx, 1);
    ::new (static_cast<void*>(&n->keys[idx])) K(static_cast<K&&>(key));
    ::new (static_cast<void*>(&n->vals[idx])) V(static_cast<V&&>(val));
    shift_edges(n, idx + 1, len - idx, 1);
    n->edges[idx + 1] = edge;
    n->len = static_cast<u16>(len + 1);
    correct_parent_links(n, idx + 1, len + 1);
  }
  // Appends an entry and a right child to a node that has room (the new root after a split).
  static void push(Internal* n, usize height, K& key, V& val, Leaf* edge, usize edge_height) {
    VREL_BTREE_ASSERT(edge_height == height - 1, "edge.height == self.height - 1");
    usize idx = n->len;
    VREL_BTREE_ASSERT(idx < CAPACITY, "idx < CAPACITY");
    ::new (static_cast<void*>(&n->keys[idx])) K(static_cast<K&&>(key));
    ::new (static_cast<void*>(&n->vals[idx])) V(static_cast<V&&>(val));
    n->edges[idx + 1] = edge;
    n->len = static_cast<u16>(idx + 1);
    set_parent_link(edge, n, idx + 1);
  }

  // Splits full `n` at `middle`: `right` (new, empty, same kind) receives the entries after it
  // (and their children), the middle entry goes into the slots `mk`/`mv`.
  static void split(Leaf* n, usize height, usize middle, Leaf* right, K* mk, V* mv) {
    usize old_len = n->len;
    usize new_len = old_len - middle - 1;
    sort_internal::relocate(mk, &n->keys[middle]);
    sort_internal::relocate(mv, &n->vals[middle]);
    move_kvs(n, middle + 1, old_len - middle - 1, right, 0, new_len);
    n->len = static_cast<u16>(middle);
    right->len = static_cast<u16>(new_len);
    if (height > 0) {
      move_edges(as_internal(n), middle + 1, old_len - middle, as_internal(right), 0, new_len + 1);
      correct_parent_links(as_internal(right), 0, new_len);
    }
  }

  // ---- rebalancing -------------------------------------------------------------------------

  // A parent entry with the two children around it.
  struct BalancingContext {
    Internal* parent;
    usize kv_idx;
    Leaf* left;
    Leaf* right;
    usize child_height;
  };

  // The sibling to rebalance a non-root node with: the left one when there is one, else the
  // right one. `is_right` tells which child of the context the node is.
  static BalancingContext choose_parent_kv(Leaf* n, usize height, bool& is_right) {
    Internal* parent = n->parent;
    usize idx = n->parent_idx;
    if (idx > 0) {
      is_right = true;
      return {parent, idx - 1, parent->edges[idx - 1], n, height};
    }
    if (parent->len == 0) panicking::panic("internal error: entered unreachable code: empty internal node", Location{});
    is_right = false;
    return {parent, 0, n, parent->edges[1], height};
  }

  static bool can_merge(const BalancingContext& c) noexcept {
    return usize{c.left->len} + 1 + usize{c.right->len} <= CAPACITY;
  }

  // Moves the separating entry and everything of the right child into the left child, removes
  // the separator and the right edge from the parent and frees the right child.
  static void do_merge(const BalancingContext& c) {
    Leaf* left = c.left;
    Leaf* right = c.right;
    Internal* parent = c.parent;
    usize old_left_len = left->len;
    usize right_len = right->len;
    usize new_left_len = old_left_len + 1 + right_len;
    usize old_parent_len = parent->len;
    VREL_BTREE_ASSERT(new_left_len <= CAPACITY, "new_left_len <= CAPACITY");

    left->len = static_cast<u16>(new_left_len);
    sort_internal::relocate(&left->keys[old_left_len], &parent->keys[c.kv_idx]);
    sort_internal::relocate(&left->vals[old_left_len], &parent->vals[c.kv_idx]);
    shift_kvs(parent, c.kv_idx + 1, old_parent_len - c.kv_idx - 1, -1);
    move_kvs(right, 0, right_len, left, old_left_len + 1, right_len);

    shift_edges(parent, c.kv_idx + 2, old_parent_len - c.kv_idx - 1, -1);
    parent->len = static_cast<u16>(old_parent_len - 1);
    correct_parent_links(parent, c.kv_idx + 1, old_parent_len - 1);

    if (c.child_height > 0) {
      move_edges(as_internal(right), 0, right_len + 1, as_internal(left), old_left_len + 1, right_len + 1);
      correct_parent_links(as_internal(left), old_left_len + 1, new_left_len);
    }
    free_node(right, c.child_height);
  }

  // Merges and returns the parent (the tree above may need fixing next).
  static Internal* merge_tracking_parent(const BalancingContext& c) {
    do_merge(c);
    return c.parent;
  }

  // Merges and returns where a leaf edge of one of the children ended up in the merged node.
  static Edge merge_tracking_child_edge(const BalancingContext& c, bool track_right, usize track_edge_idx) {
    usize old_left_len = c.left->len;
    usize right_len = c.right->len;
    VREL_BTREE_ASSERT(track_right ? track_edge_idx <= right_len : track_edge_idx <= old_left_len,
                      "match track_edge_idx {\n    LeftOrRight::Left(idx) => idx <= old_left_len,\n    "
                      "LeftOrRight::Right(idx) => idx <= right_len,\n}");
    Leaf* left = c.left;
    do_merge(c);
    return Edge{left, track_right ? old_left_len + 1 + track_edge_idx : track_edge_idx};
  }

  // Moves `count` entries from the left child through the parent into the front of the right
  // one (for internal children, the left child's last `count` children move along).
  static void bulk_steal_left(const BalancingContext& c, usize count, usize left_height, usize right_height) {
    Leaf* left = c.left;
    Leaf* right = c.right;
    usize old_right_len = right->len;
    usize old_left_len = left->len;
    VREL_BTREE_ASSERT(old_right_len + count <= CAPACITY, "old_right_len + count <= CAPACITY");
    VREL_BTREE_ASSERT(old_left_len >= count, "old_left_len >= count");
    usize new_left_len = old_left_len - count;
    usize new_right_len = old_right_len + count;
    left->len = static_cast<u16>(new_left_len);
    right->len = static_cast<u16>(new_right_len);

    shift_kvs(right, 0, old_right_len, static_cast<isize>(count));
    move_kvs(left, new_left_len + 1, old_left_len - (new_left_len + 1), right, 0, count - 1);
    // The left child's last stolen entry goes up, the separator comes down.
    sort_internal::relocate(&right->keys[count - 1], &c.parent->keys[c.kv_idx]);
    sort_internal::relocate(&right->vals[count - 1], &c.parent->vals[c.kv_idx]);
    sort_internal::relocate(&c.parent->keys[c.kv_idx], &left->keys[new_left_len]);
    sort_internal::relocate(&c.parent->vals[c.kv_idx], &left->vals[new_left_len]);

    if (left_height == 0 && right_height == 0) return;
    if (left_height == 0 || right_height == 0) VREL_UNREACHABLE();
    Internal* l = as_internal(left);
    Internal* r = as_internal(right);
    shift_edges(r, 0, old_right_len + 1, static_cast<isize>(count));
    move_edges(l, new_left_len + 1, count, r, 0, count);
    correct_parent_links(r, 0, new_right_len);
  }

  // The mirror image: `count` entries from the right child through the parent to the end of
  // the left one.
  static void bulk_steal_right(const BalancingContext& c, usize count, usize left_height, usize right_height) {
    Leaf* left = c.left;
    Leaf* right = c.right;
    usize old_left_len = left->len;
    usize old_right_len = right->len;
    VREL_BTREE_ASSERT(old_left_len + count <= CAPACITY, "old_left_len + count <= CAPACITY");
    VREL_BTREE_ASSERT(old_right_len >= count, "old_right_len >= count");
    usize new_left_len = old_left_len + count;
    usize new_right_len = old_right_len - count;
    left->len = static_cast<u16>(new_left_len);
    right->len = static_cast<u16>(new_right_len);

    sort_internal::relocate(&left->keys[old_left_len], &c.parent->keys[c.kv_idx]);
    sort_internal::relocate(&left->vals[old_left_len], &c.parent->vals[c.kv_idx]);
    sort_internal::relocate(&c.parent->keys[c.kv_idx], &right->keys[count - 1]);
    sort_internal::relocate(&c.parent->vals[c.kv_idx], &right->vals[count - 1]);
    move_kvs(right, 0, count - 1, left, old_left_len + 1, count - 1);
    shift_kvs(right, count, new_right_len, -static_cast<isize>(count));

    if (left_height == 0 && right_height == 0) return;
    if (left_height == 0 || right_height == 0) VREL_UNREACHABLE();
    Internal* l = as_internal(left);
    Internal* r = as_internal(right);
    move_edges(r, 0, count, l, old_left_len + 1, count);
    shift_edges(r, count, new_right_len + 1, -static_cast<isize>(count));
    correct_parent_links(l, old_left_len + 1, new_left_len);
    correct_parent_links(r, 0, new_right_len);
  }

  // ---- traversal ---------------------------------------------------------------------------

  static Leaf* first_leaf(Leaf* n, usize height) noexcept {
    for (; height > 0; --height) n = child(n, 0);
    return n;
  }
  static Leaf* last_leaf(Leaf* n, usize height) noexcept {
    for (; height > 0; --height) n = child(n, n->len);
    return n;
  }

  // The entry right of a leaf edge (there is one): up through the parents while the edge is
  // the last of its node.
  static Kv next_kv(Edge e) noexcept {
    Leaf* n = e.node;
    usize idx = e.idx, h = 0;
    while (idx >= n->len) {
      idx = n->parent_idx;
      n = n->parent;
      ++h;
    }
    return Kv{n, h, idx};
  }
  // The entry left of a leaf edge (there is one).
  static Kv prev_kv(Edge e) noexcept {
    Leaf* n = e.node;
    usize idx = e.idx, h = 0;
    while (idx == 0) {
      idx = n->parent_idx;
      n = n->parent;
      ++h;
    }
    return Kv{n, h, idx - 1};
  }
  // The leaf edge right after an entry: the first one of the subtree right of it.
  static Edge next_leaf_edge(Kv kv) noexcept {
    if (kv.height == 0) return Edge{kv.node, kv.idx + 1};
    return Edge{first_leaf(child(kv.node, kv.idx + 1), kv.height - 1), 0};
  }
  // The leaf edge right before an entry: the last one of the subtree left of it.
  static Edge prev_leaf_edge(Kv kv) noexcept {
    if (kv.height == 0) return Edge{kv.node, kv.idx};
    Leaf* l = last_leaf(child(kv.node, kv.idx), kv.height - 1);
    return Edge{l, l->len};
  }

  // The first and last leaf edges below `root`, descending both sides in step.
  static void full_range(Leaf* root, usize height, Edge& front, Edge& back) {
    Leaf* f = root;
    Leaf* b = root;
    usize fh = height, bh = height;
    for (;;) {
      if (fh == 0 && bh == 0) break;
      if (fh == 0 || bh == 0)
        panicking::panic("internal error: entered unreachable code: BTreeMap has different depths", Location{});
      f = child(f, 0);
      b = child(b, b->len);
      --fh;
      --bh;
    }
    front = Edge{f, 0};
    back = Edge{b, b->len};
  }

  // Freeing traversal for a tree that is being taken apart: the entry right of the leaf edge,
  // freeing every node it climbs out of (all of whose entries are gone).
  static Kv next_kv_dealloc(Edge e) noexcept {
    Leaf* n = e.node;
    usize idx = e.idx, h = 0;
    while (idx >= n->len) {
      Leaf* parent = n->parent;
      idx = n->parent_idx;
      free_node(n, h);
      n = parent;
      ++h;
    }
    return Kv{n, h, idx};
  }
  static Kv prev_kv_dealloc(Edge e) noexcept {
    Leaf* n = e.node;
    usize idx = e.idx, h = 0;
    while (idx == 0) {
      Leaf* parent = n->parent;
      idx = n->parent_idx;
      free_node(n, h);
      n = parent;
      ++h;
    }
    return Kv{n, h, idx - 1};
  }
  // Frees a leaf and all its ancestors (what is left of a tree taken apart down to one edge).
  static void dealloc_path(Leaf* leaf) noexcept {
    usize h = 0;
    while (leaf != nullptr) {
      Leaf* parent = leaf->parent;
      free_node(leaf, h);
      leaf = parent;
      ++h;
    }
  }
};

}  // namespace vrel::collections::btree_internal
