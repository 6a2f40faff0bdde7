// The stable sort: an adaptive merge sort over natural runs.
//
// The slice is scanned from the end for runs that are already ascending (or strictly
// descending, which are reversed in place; strictness keeps the sort stable). Short runs are
// extended to a minimum length by insertion. Runs wait on a stack and are merged while the
// lengths on the stack break the balance rules of `collapse`, which keep merges balanced and
// the stack shallow (its lengths grow at least like the Fibonacci numbers). Merging copies the
// shorter run into a scratch buffer of half the slice's length and merges from the side that
// run occupied, so an already sorted or reversed input costs one scan.
//
// Panic safety: during a merge the elements taken out into the buffer are owned by a guard
// that copies whatever is left of them back into the gap in the slice when it goes out of scope,
// so a panicking predicate leaves every element in the slice exactly once.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/slice/sort/internal/insertion.h"
#include "vrel/core/slice/sort/relocate.h"
#include "vrel/core/types.h"

namespace vrel::sort_internal {

inline constexpr usize MERGE_MAX_INSERTION = 20;  // at most this long: insertion sort only
inline constexpr usize MIN_RUN = 10;              // runs not at the start are extended to this

struct Run {
  usize start;
  usize len;
};

// Buffer elements [start, end) belong in the slice at dest .. dest + (end - start): the gap
// the merge has not filled yet. Dropping the guard fills it.
template <class T>
struct MergeHole {
  T* start;
  T* end;
  T* dest;
  ~MergeHole() { sort_internal::relocate_n(dest, start, static_cast<usize>(end - start)); }
};

// Merges the sorted runs v[0 .. mid] and v[mid .. len] into one, using `buf` (room for
// min(mid, len - mid) elements).
template <class T, class F>
void merge(T* v, usize len, usize mid, T* buf, F& is_less) {
  T* v_mid = v + mid;
  T* v_end = v + len;
  if (mid <= len - mid) {
    // The left run is the shorter: move it out and merge forwards into the space it left. The
    // gap is always [out, right) and has the size of what is left in the buffer.
    sort_internal::relocate_n(buf, v, mid);
    MergeHole<T> hole{buf, buf + mid, v};
    T* right = v_mid;
    while (hole.start < hole.end && right < v_end) {
      // Ties take the left element: it came first.
      bool take_right = is_less(*right, *hole.start);
      T* src = take_right ? right : hole.start;
      sort_internal::relocate(hole.dest, src);
      right += take_right;
      hole.start += !take_right;
      ++hole.dest;
    }
  } else {
    // The right run is the shorter: move it out and merge backwards from the end. The gap is
    // [left, out).
    usize right_len = len - mid;
    sort_internal::relocate_n(buf, v_mid, right_len);
    MergeHole<T> hole{buf, buf + right_len, v_mid};
    T* left = v_mid;
    T* out = v_end;
    while (v < left && hole.start < hole.end) {
      // Ties take the right element: it belongs later.
      bool take_left = is_less(*(hole.end - 1), *(left - 1));
      --out;
      T* src = take_left ? left - 1 : hole.end - 1;
      sort_internal::relocate(out, src);
      left -= take_left;
      hole.end -= !take_left;
      hole.dest = left;
    }
  }
}

// Which pair of runs to merge next, if any: the index of the right one of the pair (the left
// one is just above it on the stack). Merging continues while a run at the start of the slice
// is on top (so everything ends as one run) or while the lengths from the top down fail to
// grow fast enough; checking four runs keeps the rule true for the whole stack.
inline bool collapse(const Run* runs, usize n, usize& r) {
  if (n < 2) return false;
  bool merge = runs[n - 1].start == 0 || runs[n - 2].len <= runs[n - 1].len ||
               (n >= 3 && runs[n - 3].len <= runs[n - 2].len + runs[n - 1].len) ||
               (n >= 4 && runs[n - 4].len <= runs[n - 3].len + runs[n - 2].len);
  if (!merge) return false;
  r = (n >= 3 && runs[n - 3].len < runs[n - 1].len) ? n - 3 : n - 2;
  return true;
}

template <class T>
inline void reverse_range(T* v, usize len) {
  for (usize i = 0, j = len; i + 1 < j; ++i) {
    --j;
    sort_internal::swap(&v[i], &v[j]);
  }
}

template <class T, class F>
void merge_sort(T* v, usize len, F& is_less) {
  static_assert(sort_internal::RELOCATABLE<T>, "sorted elements must move without throwing");
  if (len <= MERGE_MAX_INSERTION) {
    if (len >= 2)
      for (usize i = len - 1; i-- > 0;) insert_head(v + i, len - i, is_less);
    return;
  }

  // The buffer only ever holds relocated copies during a merge: its length stays 0. The runs
  // wait on a stack, newest (leftmost) last; balanced runs keep it below about 90 entries for
  // any slice that fits in memory.
  Vec<T> buf = Vec<T>::with_capacity(len / 2);
  Vec<Run> runs;
  usize end = len;
  while (end > 0) {
    usize start = end - 1;
    if (start > 0) {
      --start;
      if (is_less(v[start + 1], v[start])) {
        while (start > 0 && is_less(v[start], v[start - 1])) --start;
        reverse_range(v + start, end - start);
      } else {
        while (start > 0 && !is_less(v[start], v[start - 1])) --start;
      }
    }
    while (start > 0 && end - start < MIN_RUN) {
      --start;
      insert_head(v + start, end - start, is_less);
    }
    runs.push(Run{start, end - start});
    end = start;

    usize r;
    while (collapse(runs.as_mut_ptr(), runs.len(), r)) {
      Run* rs = runs.as_mut_ptr();
      Run left = rs[r + 1];
      Run right = rs[r];
      merge(v + left.start, right.start + right.len - left.start, left.len, buf.as_mut_ptr(), is_less);
      rs[r] = Run{left.start, left.len + right.len};
      runs.remove(r + 1);
    }
  }
}

}  // namespace vrel::sort_internal
