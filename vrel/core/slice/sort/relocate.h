// Moving elements by relocation: a value goes to new storage and its life at the old place
// ends, in one step.
//
//   vrel::sort_internal::Slot<T> tmp;  vrel::sort_internal::relocate(tmp.ptr(), &v[i]);
//
// The sorts and the ordered map move elements only this way: after `relocate(dst, src)` the
// value lives at `dst` and `src` is raw storage again. For a trivially relocatable type (see
// "vrel/core/alloc/relocate.h") that is a plain byte copy; for any other type it is a move
// construction followed by destruction of the source, so the type's move constructor must not
// throw.
#pragma once

#include "vrel/core/alloc/relocate.h"
#include "vrel/core/types.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace vrel {

namespace sort_internal {

template <class T>
inline constexpr bool TRIVIAL = TRIVIALLY_RELOCATABLE<T>;

// (The construction alone: a destructor that may panic is allowed.)
template <class T>
inline constexpr bool NOTHROW_MOVE = noexcept(::new (static_cast<void*>(nullptr)) T(std::declval<T&&>()));

template <class T>
inline constexpr bool RELOCATABLE = TRIVIAL<T> || NOTHROW_MOVE<T>;

// Storage for one `T` whose life the owner manages: nothing is constructed or destroyed here.
template <class T>
struct Slot {
  alignas(T) unsigned char bytes[sizeof(T)];
  T* ptr() noexcept { return std::launder(reinterpret_cast<T*>(bytes)); }
  const T* ptr() const noexcept { return std::launder(reinterpret_cast<const T*>(bytes)); }
};

// Moves *src into the raw storage at dst; *src becomes raw storage. dst != src.
template <class T>
inline void relocate(T* dst, T* src) noexcept {
  if constexpr (TRIVIAL<T>) {
    std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(T));
  } else {
    ::new (static_cast<void*>(dst)) T(std::move(*src));
    src->~T();
  }
}

// `n` values from src to dst; the ranges do not overlap.
template <class T>
inline void relocate_n(T* dst, T* src, usize n) noexcept {
  if constexpr (TRIVIAL<T>) {
    if (n != 0) std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(T));
  } else {
    for (usize i = 0; i < n; ++i) relocate(dst + i, src + i);
  }
}

// `n` values from src to dst; the ranges may overlap (the order of the moves keeps every value).
template <class T>
inline void relocate_overlapping(T* dst, T* src, usize n) noexcept {
  if constexpr (TRIVIAL<T>) {
    if (n != 0) std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(T));
  } else if (dst < src) {
    for (usize i = 0; i < n; ++i) relocate(dst + i, src + i);
  } else if (dst > src) {
    for (usize i = n; i-- > 0;) relocate(dst + i, src + i);
  }
}

// Exchanges two live values. a may equal b.
template <class T>
inline void swap(T* a, T* b) noexcept {
  if constexpr (std::is_trivially_copyable_v<T>) {
    T t = *a;
    *a = *b;
    *b = t;
  } else {
    if (a == b) return;
    Slot<T> t;
    relocate(t.ptr(), a);
    relocate(a, b);
    relocate(b, t.ptr());
  }
}

}  // namespace sort_internal
}  // namespace vrel
