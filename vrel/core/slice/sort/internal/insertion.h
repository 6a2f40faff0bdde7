// Insertion steps shared by both sorts, and the guard that keeps them panic-safe.
//
// While an element is being inserted it lives in a temporary and its old place is a hole that
// moves as larger elements shift over. The hole guard writes the temporary into the hole when
// it goes out of scope, which also happens when the predicate panics, so the slice holds every
// element exactly once whatever the predicate does.
#pragma once

#include "vrel/core/slice/sort/relocate.h"
#include "vrel/core/types.h"

#include <type_traits>

namespace vrel::sort_internal {

using sort_internal::relocate;
using sort_internal::Slot;

template <class T>
struct InsertionHole {
  T* src;   // the element being inserted
  T* dest;  // where it goes if we stop now
  ~InsertionHole() { relocate(dest, src); }
};

// For plain data the element being inserted is held by value, so that it stays in a register
// (a byte copy into raw storage would keep it in memory for every comparison).
template <class T>
struct CopyHole {
  T tmp;
  T* dest;
  ~CopyHole() { *dest = tmp; }
};

// v[0 .. len-1] is sorted; moves v[len-1] left to its place.
template <class T, class F>
inline void shift_tail(T* v, usize len, F& is_less) {
  if (len < 2 || !is_less(v[len - 1], v[len - 2])) return;
  if constexpr (std::is_trivially_copyable_v<T>) {
    CopyHole<T> hole{v[len - 1], &v[len - 2]};
    v[len - 1] = v[len - 2];
    for (usize i = len - 2; i-- > 0;) {
      if (!is_less(hole.tmp, v[i])) break;
      v[i + 1] = v[i];
      hole.dest = &v[i];
    }
  } else {
    Slot<T> tmp;
    relocate(tmp.ptr(), &v[len - 1]);
    InsertionHole<T> hole{tmp.ptr(), &v[len - 2]};
    relocate(&v[len - 1], &v[len - 2]);
    for (usize i = len - 2; i-- > 0;) {
      if (!is_less(*tmp.ptr(), v[i])) break;
      relocate(&v[i + 1], &v[i]);
      hole.dest = &v[i];
    }
  }
}

// v[1 .. len] is sorted; moves v[0] right to its place. Equal elements stay in front of it, so
// this keeps a stable order.
template <class T, class F>
inline void shift_head(T* v, usize len, F& is_less) {
  if (len < 2 || !is_less(v[1], v[0])) return;
  if constexpr (std::is_trivially_copyable_v<T>) {
    CopyHole<T> hole{v[0], &v[1]};
    v[0] = v[1];
    for (usize i = 2; i < len; ++i) {
      if (!is_less(v[i], hole.tmp)) break;
      v[i - 1] = v[i];
      hole.dest = &v[i];
    }
  } else {
    Slot<T> tmp;
    relocate(tmp.ptr(), &v[0]);
    InsertionHole<T> hole{tmp.ptr(), &v[1]};
    relocate(&v[0], &v[1]);
    for (usize i = 2; i < len; ++i) {
      if (!is_less(v[i], *tmp.ptr())) break;
      relocate(&v[i - 1], &v[i]);
      hole.dest = &v[i];
    }
  }
}

// The stable sort's name for the same step: insert v[0] into the sorted tail after it.
template <class T, class F>
inline void insert_head(T* v, usize len, F& is_less) {
  shift_head(v, len, is_less);
}

// Sorts short slices; stable.
template <class T, class F>
inline void insertion_sort(T* v, usize len, F& is_less) {
  for (usize i = 1; i < len; ++i) shift_tail(v, i + 1, is_less);
}

}  // namespace vrel::sort_internal
