// Internal assertions of the float conversions whose condition text is fixed, so that it can
// not simply be the C++ expression (`1 << 61` is not a valid 64-bit constant in C++).
#pragma once

#include "vrel/core/panicking.h"

// Panics with "assertion failed: " + `text` when `cond` is false.
#define VREL_FLOAT_ASSERT(cond, text) \
  (VREL_LIKELY(cond) ? (void)0 : ::vrel::panicking::panic("assertion failed: " text, ::vrel::Location{}))

#include "vrel/core/slice/slice.h"

namespace vrel::num::num_internal {

// The bounds failure of `at`, out of line: the hot paths never build a `Location`.
[[noreturn]] VREL_COLD VREL_API void index_failed(usize index, usize len);

// Checked element access for the conversions' inner loops.
template <class T>
VREL_INLINE T& at(SliceMut<T> s, usize i) {
  if (VREL_UNLIKELY(i >= s.len())) index_failed(i, s.len());
  return s.get_unchecked(i);
}
template <class T, usize N>
VREL_INLINE T& at(T (&a)[N], usize i) {
  if (VREL_UNLIKELY(i >= N)) index_failed(i, N);
  return a[i];
}

}  // namespace vrel::num::num_internal
