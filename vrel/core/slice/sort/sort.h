// Sorting, searching and reversing slices in place: the operations that need no heap.
//
//   vrel::slice::sort_unstable(s);                                  // ascending by `<`
//   vrel::slice::sort_unstable_by_key(s, [](const P& p) { return p.age; });
//   vrel::Result<vrel::usize, vrel::usize> r = vrel::slice::binary_search(s, 42);
//
// Every operation takes a `SliceMut<T>` or anything else with `data()` and `len()` (or
// `size()`), and works on the elements in place. The unstable sort allocates nothing, runs in
// O(n log n) in the worst case and about O(n) on sorted, reversed or few-valued input; equal
// elements may end up in any order (the stable `sort` lives in "vrel/alloc/slice/sort.h").
// Elements move by relocation (see "vrel/core/slice/sort/relocate.h"): their move
// constructors must not throw. A predicate that panics leaves every element in the slice
// exactly once, in an unspecified order.
//
// `sort_by` comparators return an ordering (`a <=> b` or anything comparable with 0), and must
// be a total order; an inconsistent one leaves the elements in some order but never loses one.
#pragma once

#include "vrel/core/fmt/num.h"  // (so that the search results can be unwrapped)
#include "vrel/core/result.h"
#include "vrel/core/slice/sort/internal/heapsort.h"
#include "vrel/core/slice/sort/internal/quicksort.h"
#include "vrel/core/types.h"

#include <compare>
#include <type_traits>
#include <utility>

namespace vrel::slice {

namespace sort_access {
template <class S>
concept HasLen = requires(const S& s) {
  { s.len() } -> std::convertible_to<usize>;
};
template <class S>
concept HasSize = requires(const S& s) {
  { s.size() } -> std::convertible_to<usize>;
};
}  // namespace sort_access

// Anything viewed as contiguous writable elements.
template <class S>
concept ContiguousMut = requires(S& s) {
  { s.data() };
  requires std::is_pointer_v<decltype(s.data())>;
  requires !std::is_const_v<std::remove_pointer_t<decltype(s.data())>>;
} && (sort_access::HasLen<S> || sort_access::HasSize<S>);

// Anything viewed as contiguous readable elements.
template <class S>
concept Contiguous = requires(const S& s) {
  { s.data() };
  requires std::is_pointer_v<decltype(s.data())>;
} && (sort_access::HasLen<S> || sort_access::HasSize<S>);

template <class S>
using ElementOf = std::remove_cv_t<std::remove_pointer_t<decltype(std::declval<S&>().data())>>;

namespace sort_access {
template <class S>
constexpr usize len_of(const S& s) {
  if constexpr (HasLen<S>)
    return static_cast<usize>(s.len());
  else
    return static_cast<usize>(s.size());
}
}  // namespace sort_access

// Sorts ascending by `<`; unstable.
template <class S>
  requires ContiguousMut<std::remove_reference_t<S>>
void sort_unstable(S&& s) {
  auto less = [](const auto& a, const auto& b) { return a < b; };
  sort_internal::quicksort(s.data(), sort_access::len_of(s), less);
}

// Sorts by `compare(a, b)`, an ordering; unstable.
template <class S, class F>
  requires ContiguousMut<std::remove_reference_t<S>>
void sort_unstable_by(S&& s, F compare) {
  auto less = [&](const auto& a, const auto& b) { return compare(a, b) < 0; };
  sort_internal::quicksort(s.data(), sort_access::len_of(s), less);
}

// Sorts ascending by `key(element)`; unstable. The key is computed on every comparison.
template <class S, class F>
  requires ContiguousMut<std::remove_reference_t<S>>
void sort_unstable_by_key(S&& s, F key) {
  auto less = [&](const auto& a, const auto& b) { return key(a) < key(b); };
  sort_internal::quicksort(s.data(), sort_access::len_of(s), less);
}

// Heapsort by the "less than" predicate `is_less`: O(n log n), no allocation, unstable.
template <class S, class F>
  requires ContiguousMut<std::remove_reference_t<S>>
void heapsort(S&& s, F is_less) {
  sort_internal::heapsort(s.data(), sort_access::len_of(s), is_less);
}

// Reverses the elements in place.
template <class S>
  requires ContiguousMut<std::remove_reference_t<S>>
void reverse(S&& s) {
  auto* v = s.data();
  usize n = sort_access::len_of(s);
  for (usize i = 0, half = n / 2; i < half; ++i) sort_internal::swap(&v[i], &v[n - 1 - i]);
}

// Binary search of a slice sorted consistently with `f`, which tells how an element compares
// with the wanted one. Ok(index of a match) (any one of several equal ones), or Err(the index
// where the wanted element would be inserted to keep the order).
template <class S, class F>
  requires Contiguous<std::remove_reference_t<S>>
Result<usize, usize> binary_search_by(const S& s, F f) {
  const auto* v = s.data();
  usize size = sort_access::len_of(s);
  usize left = 0, right = size;
  while (left < right) {
    usize mid = left + (right - left) / 2;
    auto c = f(v[mid]);
    if (c < 0) {
      left = mid + 1;
    } else if (c > 0) {
      right = mid;
    } else {
      return Ok(mid);
    }
  }
  return Err(left);
}

// Binary search for `x` in a slice sorted ascending by `<=>`.
template <class S, class X>
  requires Contiguous<std::remove_reference_t<S>>
Result<usize, usize> binary_search(const S& s, const X& x) {
  return binary_search_by(s, [&](const auto& e) { return e <=> x; });
}

// Binary search for the key `b` in a slice sorted ascending by `key(element)`.
template <class S, class B, class F>
  requires Contiguous<std::remove_reference_t<S>>
Result<usize, usize> binary_search_by_key(const S& s, const B& b, F key) {
  return binary_search_by(s, [&](const auto& e) { return key(e) <=> b; });
}

}  // namespace vrel::slice
