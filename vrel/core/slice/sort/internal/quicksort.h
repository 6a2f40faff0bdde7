// The unstable sort: a pattern-defeating quicksort (O. R. L. Peters, "Pattern-defeating
// Quicksort", 2021).
//
// Quicksort with three defences against bad inputs: a pivot chosen from three (or nine)
// candidates, a budget of imbalanced partitions after which the slice goes to heapsort, and a
// shuffle of a few elements after each imbalanced partition so that a pattern cannot keep
// producing bad pivots. Inputs that are sorted, reversed or made of few distinct values finish
// in about linear time (see `choose_pivot`, `partial_insertion_sort` and `partition_equal`).
// Nothing is allocated and the recursion goes only into the shorter side, so the stack stays
// O(log n). Partitioning uses the block scheme of Edelkamp and Weiss ("BlockQuicksort", 2016):
// comparisons only record offsets, without branches, and the misplaced elements then move in
// one cyclic permutation.
//
// Panic safety: elements are only ever swapped or held in a guarded temporary, so a panicking
// predicate leaves every element in the slice exactly once.
#pragma once

#include "vrel/core/slice/sort/internal/heapsort.h"
#include "vrel/core/slice/sort/internal/insertion.h"
#include "vrel/core/slice/sort/relocate.h"
#include "vrel/core/types.h"

#include <bit>

namespace vrel::sort_internal {

using sort_internal::swap;

inline constexpr usize MAX_INSERTION = 20;             // at most this long: insertion sort
inline constexpr usize SHORTEST_MEDIAN_OF_MEDIANS = 50;  // from here: pivot from nine candidates
inline constexpr usize MAX_SWAPS = 4 * 3;              // a pivot choice with this many: descending
inline constexpr usize BLOCK = 128;                    // offsets per partition block (fit in u8)
inline constexpr usize PARTIAL_MAX_STEPS = 5;
inline constexpr usize PARTIAL_SHORTEST_SHIFTING = 50;

// What a test can watch the sort do; the sort itself passes `NoProbe`, which costs nothing.
struct NoProbe {
  void heapsort_fallback(usize) {}
};

// Holds a temporary copy of the slice's first element (the pivot) and writes it back when it
// goes out of scope, which includes a panicking predicate.
template <class T>
struct PivotGuard {
  Slot<T> tmp;
  T* home;
  explicit PivotGuard(T* p) : home(p) { relocate(tmp.ptr(), p); }
  ~PivotGuard() { relocate(home, tmp.ptr()); }
  PivotGuard(const PivotGuard&) = delete;
  PivotGuard& operator=(const PivotGuard&) = delete;
  const T& get() const { return *tmp.ptr(); }
};

// Fixes up to a few misplaced adjacent pairs of an almost sorted slice. True when the slice
// ends up sorted; a short slice is not worth shifting and gives up at the first pair.
template <class T, class F>
bool partial_insertion_sort(T* v, usize len, F& is_less) {
  usize i = 1;
  for (usize step = 0; step < PARTIAL_MAX_STEPS; ++step) {
    while (i < len && !is_less(v[i], v[i - 1])) ++i;
    if (i == len) return true;
    if (len < PARTIAL_SHORTEST_SHIFTING) return false;
    swap(&v[i - 1], &v[i]);
    shift_tail(v, i, is_less);
    shift_head(v + i, len - i, is_less);
  }
  return false;
}

// Swaps three elements near the middle with pseudo-random ones, to break the pattern that made
// the last partition imbalanced. The generator is seeded with the length, so a run is
// reproducible.
template <class T>
void break_patterns(T* v, usize len) {
  if (len < 8) return;
  u32 random = static_cast<u32>(len);
  auto gen_u32 = [&] {
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return random;
  };
  auto gen_usize = [&] {
    u64 hi = gen_u32();
    u64 lo = gen_u32();
    return static_cast<usize>((hi << 32) | lo);
  };
  usize modulus = std::bit_ceil(len);
  usize pos = len / 4 * 2;
  for (usize i = 0; i < 3; ++i) {
    usize other = gen_usize() & (modulus - 1);
    if (other >= len) other -= len;
    swap(&v[pos - 1 + i], &v[other]);
  }
}

struct PivotChoice {
  usize pivot;
  bool likely_sorted;
};

// Picks a pivot from three candidates at the quarters (each the median of its neighbourhood for
// longer slices). The candidates are ordered by swapping indices, not elements; no swap at all
// suggests a sorted slice, the maximum number a descending one, which is then reversed.
template <class T, class F>
PivotChoice choose_pivot(T* v, usize len, F& is_less) {
  usize a = len / 4 * 1;
  usize b = len / 4 * 2;
  usize c = len / 4 * 3;
  usize swaps = 0;
  if (len >= 8) {
    auto sort2 = [&](usize& x, usize& y) {
      if (is_less(v[y], v[x])) {
        usize t = x;
        x = y;
        y = t;
        ++swaps;
      }
    };
    auto sort3 = [&](usize& x, usize& y, usize& z) {
      sort2(x, y);
      sort2(y, z);
      sort2(x, y);
    };
    if (len >= SHORTEST_MEDIAN_OF_MEDIANS) {
      auto sort_adjacent = [&](usize& x) {
        usize lo = x - 1, hi = x + 1;
        sort3(lo, x, hi);
      };
      sort_adjacent(a);
      sort_adjacent(b);
      sort_adjacent(c);
    }
    sort3(a, b, c);
  }
  if (swaps < MAX_SWAPS) return {b, swaps == 0};
  for (usize i = 0, j = len - 1; i < j; ++i, --j) swap(&v[i], &v[j]);
  return {len - 1 - b, true};
}

// Partitions v[0 .. len] so that the elements less than `pivot` come first; returns their
// number. Each block records the offsets of its misplaced elements without branching; matched
// pairs of left and right misplaced elements then move in one cycle through a temporary.
template <class T, class F>
usize partition_in_blocks(T* v, usize len, const T& pivot, F& is_less) {
  T* l = v;
  T* r = v + len;
  usize block_l = BLOCK, block_r = BLOCK;
  alignas(64) u8 offsets_l[BLOCK];
  alignas(64) u8 offsets_r[BLOCK];
  u8 *start_l = offsets_l, *end_l = offsets_l;
  u8 *start_r = offsets_r, *end_r = offsets_r;

  for (;;) {
    usize width = static_cast<usize>(r - l);
    bool is_done = width <= 2 * BLOCK;
    if (is_done) {
      // Size the last blocks so that together with a pending block they cover the gap exactly.
      usize rem = width;
      if (start_l < end_l || start_r < end_r) rem -= BLOCK;
      if (start_l < end_l) {
        block_r = rem;
      } else if (start_r < end_r) {
        block_l = rem;
      } else {
        block_l = rem / 2;
        block_r = rem - block_l;
      }
    }

    if (start_l == end_l) {
      start_l = end_l = offsets_l;
      T* elem = l;
      // (Unrolled: the loop body is a compare and an add, and the loop overhead showed.)
#pragma GCC unroll 8
      for (usize i = 0; i < block_l; ++i) {
        *end_l = static_cast<u8>(i);
        end_l += !is_less(*elem, pivot);
        ++elem;
      }
    }
    if (start_r == end_r) {
      start_r = end_r = offsets_r;
      T* elem = r;
#pragma GCC unroll 8
      for (usize i = 0; i < block_r; ++i) {
        --elem;
        *end_r = static_cast<u8>(i);
        end_r += is_less(*elem, pivot);
      }
    }

    usize count_l = static_cast<usize>(end_l - start_l);
    usize count_r = static_cast<usize>(end_r - start_r);
    usize count = count_l < count_r ? count_l : count_r;
    if (count > 0) {
      // left[0] -> tmp, right[0] -> left[0], left[1] -> right[0], right[1] -> left[1], ...,
      // tmp -> right[count - 1]: every misplaced pair fixed with count + 1 moves.
      auto left = [&] { return l + *start_l; };
      auto right = [&] { return r - 1 - *start_r; };
      Slot<T> tmp;
      relocate(tmp.ptr(), left());
      relocate(left(), right());
      for (usize k = 1; k < count; ++k) {
        ++start_l;
        relocate(right(), left());
        ++start_r;
        relocate(left(), right());
      }
      relocate(right(), tmp.ptr());
      ++start_l;
      ++start_r;
    }

    if (start_l == end_l) l += block_l;
    if (start_r == end_r) r -= block_r;
    if (is_done) break;
  }

  // One block may still hold misplaced elements; they all belong beyond the meeting point, so
  // swap them to the far end of the gap.
  if (start_l < end_l) {
    while (start_l < end_l) {
      --end_l;
      --r;
      swap(l + *end_l, r);
    }
    return static_cast<usize>(r - v);
  }
  if (start_r < end_r) {
    while (start_r < end_r) {
      --end_r;
      swap(l, r - 1 - *end_r);
      ++l;
    }
  }
  return static_cast<usize>(l - v);
}

struct PartitionResult {
  usize mid;
  bool was_partitioned;
};

// Partitions around v[pivot]: afterwards v[mid] is the pivot, everything before it is less and
// nothing after it is.
template <class T, class F>
PartitionResult partition(T* v, usize len, usize pivot, F& is_less) {
  swap(&v[0], &v[pivot]);
  usize mid, l, r;
  {
    PivotGuard<T> p(&v[0]);
    T* rest = v + 1;
    usize n = len - 1;
    l = 0;
    r = n;
    while (l < r && is_less(rest[l], p.get())) ++l;
    while (l < r && !is_less(rest[r - 1], p.get())) --r;
    mid = l + partition_in_blocks(rest + l, r - l, p.get(), is_less);
  }
  swap(&v[0], &v[mid]);
  return {mid, l >= r};
}

// Partitions into elements equal to v[pivot] (first) and greater ones, for a pivot known to be
// the minimum of the slice; returns the number of equal elements, the pivot included.
template <class T, class F>
usize partition_equal(T* v, usize len, usize pivot, F& is_less) {
  swap(&v[0], &v[pivot]);
  PivotGuard<T> p(&v[0]);
  T* rest = v + 1;
  usize l = 0, r = len - 1;
  for (;;) {
    while (l < r && !is_less(p.get(), rest[l])) ++l;
    while (l < r && is_less(p.get(), rest[r - 1])) --r;
    if (l >= r) break;
    --r;
    swap(&rest[l], &rest[r]);
    ++l;
  }
  return l + 1;
}

// Sorts v[0 .. len]. `pred`, when set, is an element just left of the slice that no element of
// it is less than (the pivot of an enclosing partition). `limit` is the number of imbalanced
// partitions still allowed before heapsort takes over.
template <class T, class F, class Probe>
void recurse(T* v, usize len, F& is_less, const T* pred, u32 limit, Probe& probe) {
  bool was_balanced = true;
  bool was_partitioned = true;
  for (;;) {
    if (len <= MAX_INSERTION) {
      insertion_sort(v, len, is_less);
      return;
    }
    if (limit == 0) {
      probe.heapsort_fallback(len);
      heapsort(v, len, is_less);
      return;
    }
    if (!was_balanced) {
      break_patterns(v, len);
      --limit;
    }

    PivotChoice choice = choose_pivot(v, len, is_less);
    if (was_balanced && was_partitioned && choice.likely_sorted) {
      if (partial_insertion_sort(v, len, is_less)) return;
    }

    // A pivot no greater than the bound on the left is the minimum: split off the run of
    // elements equal to it, which need no further sorting.
    if (pred != nullptr && !is_less(*pred, v[choice.pivot])) {
      usize mid = partition_equal(v, len, choice.pivot, is_less);
      v += mid;
      len -= mid;
      continue;
    }

    PartitionResult part = partition(v, len, choice.pivot, is_less);
    usize mid = part.mid;
    usize smaller = mid < len - mid ? mid : len - mid;
    was_balanced = smaller >= len / 8;
    was_partitioned = part.was_partitioned;

    T* pivot = v + mid;
    T* right = v + mid + 1;
    usize left_len = mid, right_len = len - mid - 1;
    if (left_len < right_len) {
      recurse(v, left_len, is_less, pred, limit, probe);
      v = right;
      len = right_len;
      pred = pivot;
    } else {
      recurse(right, right_len, is_less, pivot, limit, probe);
      len = left_len;
    }
  }
}

template <class T, class F, class Probe = NoProbe>
void quicksort(T* v, usize len, F& is_less, Probe&& probe = {}) {
  static_assert(sort_internal::RELOCATABLE<T>, "sorted elements must move without throwing");
  if (len < 2) return;
  u32 limit = static_cast<u32>(std::bit_width(len));
  recurse(v, len, is_less, static_cast<const T*>(nullptr), limit, probe);
}

}  // namespace vrel::sort_internal
