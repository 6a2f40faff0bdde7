// Heapsort: the unstable sort's guaranteed O(n log n) fallback, usable on its own.
#pragma once

#include "vrel/core/slice/sort/relocate.h"
#include "vrel/core/types.h"

namespace vrel::sort_internal {

// Restores the max-heap property below `node` in v[0 .. len]. The children of i are 2i + 1 and
// 2i + 2; the larger one (the right one when left < right) moves up.
template <class T, class F>
inline void sift_down(T* v, usize len, usize node, F& is_less) {
  for (;;) {
    usize child = 2 * node + 1;
    if (child >= len) return;
    if (child + 1 < len && is_less(v[child], v[child + 1])) ++child;
    if (!is_less(v[node], v[child])) return;
    sort_internal::swap(&v[node], &v[child]);
    node = child;
  }
}

template <class T, class F>
void heapsort(T* v, usize len, F& is_less) {
  for (usize i = len / 2; i-- > 0;) sift_down(v, len, i, is_less);
  for (usize i = len; i-- > 1;) {
    sort_internal::swap(&v[0], &v[i]);
    sift_down(v, i, 0, is_less);
  }
}

}  // namespace vrel::sort_internal
