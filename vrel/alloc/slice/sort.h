// The stable sort of slices: equal elements keep their order.
//
//   vrel::slice::sort(s);                                           // ascending by `<`
//   vrel::slice::sort_by(s, [](const P& a, const P& b) { return a.name <=> b.name; });
//
// Takes a `SliceMut<T>` or anything else with `data()` and `len()` (or `size()`). A merge sort
// over the runs already present in the input: O(n log n) in the worst case, one pass over sorted
// or reversed input. Slices longer than 20 elements borrow a scratch buffer of half their length
// from the heap for the duration of the call (allocation failure goes to the allocation-error
// handler); shorter ones are sorted by insertion without allocating. Elements move by
// relocation, so their move constructors must not throw. A predicate that panics leaves every
// element in the slice exactly once, in an unspecified order. The heap-free unstable sort and
// the searches are in "vrel/core/slice/sort/sort.h".
#pragma once

#include "vrel/alloc/slice/internal/merge_sort.h"
#include "vrel/core/slice/sort/sort.h"

namespace vrel::slice {

// Sorts ascending by `<`; stable.
template <class S>
  requires ContiguousMut<std::remove_reference_t<S>>
void sort(S&& s) {
  auto less = [](const auto& a, const auto& b) { return a < b; };
  sort_internal::merge_sort(s.data(), sort_access::len_of(s), less);
}

// Sorts by `compare(a, b)`, an ordering; stable.
template <class S, class F>
  requires ContiguousMut<std::remove_reference_t<S>>
void sort_by(S&& s, F compare) {
  auto less = [&](const auto& a, const auto& b) { return compare(a, b) < 0; };
  sort_internal::merge_sort(s.data(), sort_access::len_of(s), less);
}

// Sorts ascending by `key(element)`; stable. The key is computed on every comparison.
template <class S, class F>
  requires ContiguousMut<std::remove_reference_t<S>>
void sort_by_key(S&& s, F key) {
  auto less = [&](const auto& a, const auto& b) { return key(a) < key(b); };
  sort_internal::merge_sort(s.data(), sort_access::len_of(s), less);
}

}  // namespace vrel::slice
