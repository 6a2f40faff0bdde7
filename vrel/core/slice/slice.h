// Borrowed views of contiguous elements: `Slice<T>` (shared, read-only) and `SliceMut<T>`
// (exclusive, writable).
//
//   vrel::u8 buf[4] = {1, 2, 3, 4};
//   vrel::SliceMut<vrel::u8> s(buf);   s[0] = 9;   vrel::Slice<vrel::u8> r = s;
//
// Indexing with `[]` is checked: an index at or past the length panics with "index out of
// bounds: the len is L but the index is I" at the caller's position. `get` returns an empty
// `Option` instead. Sub-views are taken with `slice(range)` (checked, panicking with the range
// messages of "vrel/core/slice/range.h") or `get(range)`. An empty view may hold a null
// pointer. Neither view owns its elements.
#pragma once

#include "vrel/core/hash/hash.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/slice/range.h"
#include "vrel/core/types.h"

#include <concepts>
#include <type_traits>

namespace vrel {

namespace panicking {
// (Also declared, with the other panic entries, in "vrel/core/panicking.h".)
[[noreturn]] VREL_COLD VREL_API void panic_bounds_check(usize index, usize len, const Location& loc);
}  // namespace panicking

namespace slice {
// An element index that remembers where it was written, so that `[]` can report the caller's
// position (an operator cannot take a defaulted location of its own).
struct Index {
  usize i;
  Location loc;
  constexpr Index(usize index, Location l = {}) noexcept : i(index), loc(l) {}
};
}  // namespace slice

template <class T>
class SliceMut;

namespace slice_internal {
// A contiguous range of `E` seen through `data()` and `size()`: `std::vector`, `std::array`,
// `std::span`, `std::string` (of `char`), ... The pointer must convert to `P` without changing
// the element type.
template <class R, class E, class P>
concept ContiguousOf = requires(R& r) {
  { r.data() } -> std::convertible_to<P>;
  { r.size() } -> std::convertible_to<usize>;
} && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<decltype(std::declval<R&>().data())>>, std::remove_cv_t<E>>;
}  // namespace slice_internal

template <class T>
class Slice {
 public:
  using value_type = T;

  constexpr Slice() noexcept : ptr_(nullptr), len_(0) {}
  constexpr Slice(const T* p, usize n) noexcept : ptr_(p), len_(n) {}
  template <usize N>
  constexpr Slice(const T (&a)[N]) noexcept : ptr_(a), len_(N) {}
  // A view of any contiguous range of `T` (a `std::span`, `std::vector`, `std::array`, ...);
  // the range must outlive the view. The other way, `std::span<const T>` takes a `Slice` as
  // it takes any contiguous range.
  template <class R>
    requires(!std::is_same_v<std::remove_cvref_t<R>, Slice> && !std::is_array_v<std::remove_cvref_t<R>> &&
             slice_internal::ContiguousOf<const R, T, const T*>)
  constexpr Slice(const R& r) noexcept : ptr_(r.data()), len_(static_cast<usize>(r.size())) {}
  constexpr Slice(SliceMut<T> s) noexcept;

  constexpr usize len() const noexcept { return len_; }
  constexpr bool is_empty() const noexcept { return len_ == 0; }
  constexpr const T* data() const noexcept { return ptr_; }
  constexpr const T* as_ptr() const noexcept { return ptr_; }
  constexpr const T* begin() const noexcept { return ptr_; }
  constexpr const T* end() const noexcept { return ptr_ + len_; }

  constexpr const T& operator[](slice::Index ix) const {
    if (VREL_UNLIKELY(ix.i >= len_)) panicking::panic_bounds_check(ix.i, len_, ix.loc);
    return ptr_[ix.i];
  }
  // Element `i` without a bounds check; the caller guarantees i < len().
  constexpr const T& get_unchecked(usize i) const noexcept { return ptr_[i]; }
  // Elements [from, to) without range checks.
  constexpr Slice slice_unchecked(usize from, usize to) const noexcept { return Slice(ptr_ + from, to - from); }
  // The elements of `r` (any range form); panics when `r` does not fit.
  template <slice::slice_internal::RangeLike R>
  constexpr Slice slice(R r, Location loc = {}) const {
    slice::slice_internal::Resolved x = slice::slice_internal::resolve(r, len_);
    if (VREL_UNLIKELY(x.fail != slice::slice_internal::Fail::None)) slice::slice_internal::fail(x, loc);
    return Slice(ptr_ + x.a, x.b - x.a);
  }
  // The same, or nothing when `r` does not fit.
  template <slice::slice_internal::RangeLike R>
  constexpr Option<Slice> get(R r) const noexcept {
    slice::slice_internal::Resolved x = slice::slice_internal::resolve(r, len_);
    if (x.fail != slice::slice_internal::Fail::None) return Option<Slice>();
    return Option<Slice>(Slice(ptr_ + x.a, x.b - x.a));
  }
  constexpr Option<const T&> get(usize i) const noexcept {
    if (i >= len_) return Option<const T&>();
    return Option<const T&>(ptr_[i]);
  }

 private:
  const T* ptr_;
  usize len_;
};

template <class T>
class SliceMut {
 public:
  using value_type = T;

  constexpr SliceMut() noexcept : ptr_(nullptr), len_(0) {}
  constexpr SliceMut(T* p, usize n) noexcept : ptr_(p), len_(n) {}
  template <usize N>
  constexpr SliceMut(T (&a)[N]) noexcept : ptr_(a), len_(N) {}
  // An exclusive view of any contiguous range of `T` that hands out mutable elements.
  template <class R>
    requires(!std::is_same_v<std::remove_cvref_t<R>, SliceMut> && !std::is_array_v<std::remove_cvref_t<R>> &&
             !std::is_const_v<R> && slice_internal::ContiguousOf<R, T, T*>)
  constexpr SliceMut(R& r) noexcept : ptr_(r.data()), len_(static_cast<usize>(r.size())) {}

  constexpr usize len() const noexcept { return len_; }
  constexpr bool is_empty() const noexcept { return len_ == 0; }
  constexpr T* data() const noexcept { return ptr_; }
  constexpr T* as_mut_ptr() const noexcept { return ptr_; }
  constexpr const T* as_ptr() const noexcept { return ptr_; }
  constexpr T* begin() const noexcept { return ptr_; }
  constexpr T* end() const noexcept { return ptr_ + len_; }
  constexpr Slice<T> as_slice() const noexcept { return Slice<T>(ptr_, len_); }

  constexpr T& operator[](slice::Index ix) const {
    if (VREL_UNLIKELY(ix.i >= len_)) panicking::panic_bounds_check(ix.i, len_, ix.loc);
    return ptr_[ix.i];
  }
  constexpr T& get_unchecked(usize i) const noexcept { return ptr_[i]; }
  constexpr SliceMut slice_unchecked(usize from, usize to) const noexcept { return SliceMut(ptr_ + from, to - from); }
  template <slice::slice_internal::RangeLike R>
  constexpr SliceMut slice(R r, Location loc = {}) const {
    slice::slice_internal::Resolved x = slice::slice_internal::resolve(r, len_);
    if (VREL_UNLIKELY(x.fail != slice::slice_internal::Fail::None)) slice::slice_internal::fail(x, loc);
    return SliceMut(ptr_ + x.a, x.b - x.a);
  }
  constexpr Option<T&> get(usize i) const noexcept {
    if (i >= len_) return Option<T&>();
    return Option<T&>(ptr_[i]);
  }
  // Copies `src` over these elements; panics when the lengths differ.
  void copy_from_slice(Slice<T> src, Location loc = {}) const
    requires std::is_trivially_copyable_v<T>
  {
    if (VREL_UNLIKELY(src.len() != len_)) slice::copy_len_mismatch_fail(src.len(), len_, loc);
    if (len_ != 0) __builtin_memmove(ptr_, src.data(), len_ * sizeof(T));
  }
  // Copies `src` over these elements by assignment; panics when the lengths differ.
  void clone_from_slice(Slice<T> src, Location loc = {}) const {
    if (VREL_UNLIKELY(src.len() != len_)) slice::copy_len_mismatch_fail(src.len(), len_, loc);
    for (usize i = 0; i < len_; ++i) ptr_[i] = src.get_unchecked(i);
  }

 private:
  T* ptr_;
  usize len_;
};

template <class T>
constexpr Slice<T>::Slice(SliceMut<T> s) noexcept : ptr_(s.data()), len_(s.len()) {}

// Element-wise equality of two views.
template <class T>
constexpr bool operator==(Slice<T> a, Slice<T> b) noexcept {
  if (a.len() != b.len()) return false;
  if constexpr (std::is_integral_v<T> && sizeof(T) == 1) {
    if (!std::is_constant_evaluated()) return a.len() == 0 || __builtin_memcmp(a.data(), b.data(), a.len()) == 0;
  }
  for (usize i = 0; i < a.len(); ++i)
    if (!(a.get_unchecked(i) == b.get_unchecked(i))) return false;
  return true;
}

// `Debug`: the list form, [a, b, c]. (The formatter parameter is generic so that this header
// stays below the formatter in the include order.)
template <class T>
struct fmt::Debug<Slice<T>> {
  static auto fmt(const Slice<T>& s, auto& f) {
    auto list = f.debug_list();
    for (const T& e : s) list.entry(e);
    return list.finish();
  }
};
template <class T>
struct fmt::Debug<SliceMut<T>> {
  static auto fmt(const SliceMut<T>& s, auto& f) { return fmt::Debug<Slice<T>>::fmt(s.as_slice(), f); }
};

// `Hash`: the length, then the elements (in one write when they hash as their bytes).
template <class T>
struct hash::Hash<Slice<T>> {
  template <class H>
  VREL_INLINE static void hash(Slice<T> s, H& h) {
    h.write_length_prefix(s.len());
    hash::hash_slice(s.data(), s.len(), h);
  }
};
template <class T>
struct hash::Hash<SliceMut<T>> {
  template <class H>
  VREL_INLINE static void hash(const SliceMut<T>& s, H& h) {
    hash::Hash<Slice<T>>::hash(s.as_slice(), h);
  }
};

inline Slice<u8> Str::as_bytes() const noexcept { return Slice<u8>(as_ptr(), len()); }
inline Str Str::from_utf8_unchecked(Slice<u8> bytes) noexcept { return from_utf8_unchecked(bytes.data(), bytes.len()); }

}  // namespace vrel
