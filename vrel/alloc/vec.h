// `Vec<T>`: the growable array, a contiguous run of elements on the heap.
//
//   vrel::Vec<int> v = {1, 2, 3};
//   v.push(4);   v.insert(0, 0);   v[2];   v.pop();   for (int x : v) use(x);
//
// Layout (three machine words, in this order): the buffer's pointer and capacity (see
// `RawVec`), then the length; elements [0, len) are initialized, the rest are not. A `Vec`
// owns its elements: releasing it destroys them in index order, then frees the block. Moving
// a `Vec` moves the three words (the source is left empty); copying clones the elements into a
// buffer of exactly their number. Growth follows `RawVec`'s shared policy; `push` on a full
// array reserves one more (doubling). Elements move to a new address bytewise when the type is
// trivially relocatable ("vrel/core/alloc/relocate.h"), else by their move constructor.
//
// Panics (at the caller's position): `v[i]` out of range ("index out of bounds: ..."),
// `insert` "insertion index (is I) should be <= len (is L)", `remove` "removal index (is I)
// should be < len (is L)", `swap_remove` "swap_remove index (is I) should be < len (is L)",
// `split_off` "`at` split index (is I) should be <= len (is L)", `drain` the slice range
// messages, and "capacity overflow" when a size does not fit in a machine word. Allocation
// failure ends the process (`handle_alloc_error`); the `try_reserve` forms report it instead.
// References and views into a `Vec` are invalidated by anything that may grow it.
#pragma once

#include "vrel/alloc/raw_vec.h"
#include "vrel/core/alloc/relocate.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/hash/hash.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/range.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace vrel {

template <class T>
class Vec;

namespace vec_internal {

[[noreturn]] VREL_COLD VREL_API void insert_fail(usize index, usize len, const Location& loc);
[[noreturn]] VREL_COLD VREL_API void remove_fail(usize index, usize len, const Location& loc);
[[noreturn]] VREL_COLD VREL_API void swap_remove_fail(usize index, usize len, const Location& loc);
[[noreturn]] VREL_COLD VREL_API void split_off_fail(usize at, usize len, const Location& loc);

// Moves `n` elements from `src` to `dst` (ranges may overlap); the sources become raw storage.
template <class T>
void relocate(T* dst, T* src, usize n) {
  if (n == 0 || dst == src) return;
  if constexpr (TRIVIALLY_RELOCATABLE<T>) {
    __builtin_memmove(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(T));
  } else if (dst < src) {
    for (usize i = 0; i < n; ++i) {
      ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
      src[i].~T();
    }
  } else {
    for (usize i = n; i-- > 0;) {
      ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
      src[i].~T();
    }
  }
}

// Copies `n` bytes between non-overlapping ranges. Short runs, the common case of text
// appends, are moved with at most four loads and stores instead of a call.
VREL_INLINE void copy_bytes(u8* dst, const u8* src, usize n) noexcept {
  if (VREL_LIKELY(n <= 16)) {
    if (n >= 8) {
      u64 a, b;
      __builtin_memcpy(&a, src, 8);
      __builtin_memcpy(&b, src + n - 8, 8);
      __builtin_memcpy(dst, &a, 8);
      __builtin_memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
      u32 a, b;
      __builtin_memcpy(&a, src, 4);
      __builtin_memcpy(&b, src + n - 4, 4);
      __builtin_memcpy(dst, &a, 4);
      __builtin_memcpy(dst + n - 4, &b, 4);
    } else if (n != 0) {
      const u8 a = src[0], b = src[n / 2], c = src[n - 1];
      dst[0] = a;
      dst[n / 2] = b;
      dst[n - 1] = c;
    }
    return;
  }
  __builtin_memcpy(dst, src, n);
}

template <class T>
void destroy(T* p, usize n) {
  if constexpr (!std::is_trivially_destructible_v<T>) {
    for (usize i = 0; i < n; ++i) p[i].~T();
  }
}

// True when every byte of `v` is zero (a zero-filled allocation then serves for copies of it).
template <class T>
bool all_zero_bytes(const T& v) noexcept {
  if constexpr (std::is_trivially_copyable_v<T>) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
    for (usize i = 0; i < sizeof(T); ++i)
      if (b[i] != 0) return false;
    return true;
  } else {
    return false;
  }
}

// A sequence with `next()` returning `Option<...>` (the library's iterators).
template <class I>
concept NextIterator = requires(I& it) {
  { it.next().is_some() } -> std::convertible_to<bool>;
};

}  // namespace vec_internal

namespace vec {

// The elements of a range removed from a `Vec`, handed out by `next()` / `next_back()` (moved
// out) or visited in place by a range-for. Whatever is not taken is destroyed when the drain
// ends; then the elements after the range move down to close the gap. While the drain lives
// the `Vec` must not be touched (its length already excludes the range and everything after).
template <class T>
class Drain {
 public:
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;
  ~Drain() {
    vec_internal::destroy(cur_, static_cast<usize>(end_ - cur_));
    T* base = vec_->as_mut_ptr();
    usize start = vec_->len();
    vec_internal::relocate(base + start, base + tail_start_, tail_len_);
    vec_->set_len(start + tail_len_);
  }

  Option<T> next() {
    if (cur_ == end_) return None;
    Option<T> out(std::move(*cur_));
    cur_->~T();
    ++cur_;
    return out;
  }
  Option<T> next_back() {
    if (cur_ == end_) return None;
    --end_;
    Option<T> out(std::move(*end_));
    end_->~T();
    return out;
  }
  usize len() const noexcept { return static_cast<usize>(end_ - cur_); }
  // The elements not yet taken.
  Slice<T> as_slice() const noexcept { return Slice<T>(cur_, len()); }
  T* begin() const noexcept { return cur_; }
  T* end() const noexcept { return end_; }

 private:
  friend class vrel::Vec<T>;
  Drain(Vec<T>& v, usize start, usize end, usize old_len) noexcept
      : vec_(&v), cur_(v.as_mut_ptr() + start), end_(v.as_mut_ptr() + end), tail_start_(end),
        tail_len_(old_len - end) {}

  Vec<T>* vec_;
  T* cur_;
  T* end_;
  usize tail_start_;
  usize tail_len_;
};

}  // namespace vec

template <class T>
class Vec {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using trivially_relocatable = void;

  // ---- construction -----------------------------------------------------------------------

  // Empty, no allocation.
  constexpr Vec() noexcept = default;
  // Empty with room for exactly `cap` elements.
  static Vec with_capacity(usize cap) { return Vec(RawVec<T>::with_capacity(cap), 0); }
  // `n` copies of `value`, capacity exactly `n`. A value whose bytes are all zero is served by
  // one zero-filled allocation.
  static Vec from_elem(const T& value, usize n) {
    if (n != 0 && vec_internal::all_zero_bytes(value)) return Vec(RawVec<T>::with_capacity_zeroed(n), n);
    Vec v = with_capacity(n);
    for (usize i = 0; i < n; ++i) v.push_unchecked(value);
    return v;
  }
  // Copies of the elements of `s`, capacity exactly its length.
  static Vec from_slice(Slice<T> s)
    requires std::is_copy_constructible_v<T>
  {
    Vec v = with_capacity(s.len());
    v.extend_from_slice(s);
    return v;
  }
  Vec(std::initializer_list<T> items)
    requires std::is_copy_constructible_v<T>
      : Vec(from_slice(Slice<T>(items.begin(), items.size()))) {}

  // Collects a sequence: a C++ range or iterator pair, or an iterator with `next()`. A source
  // of known length allocates exactly that; otherwise the first element allocates capacity 1
  // and later elements grow the array by the amortized rule.
  template <class It, class Sentinel>
  static Vec from_iter(It first, Sentinel last) {
    Vec v;
    if constexpr (std::sized_sentinel_for<Sentinel, It>) {
      v.reserve_exact(static_cast<usize>(last - first));
      for (; first != last; ++first) v.push_unchecked(*first);
    } else {
      for (; first != last; ++first) v.push_collected(*first);
    }
    return v;
  }
  // (An iterator that is also a range, as the library's own are, collects through `next()`.)
  template <class R>
    requires(!vec_internal::NextIterator<std::remove_cvref_t<R>>) && requires(R&& r) {
      std::begin(r);
      std::end(r);
    }
  static Vec collect(R&& r) {
    if constexpr (requires { std::size(r); }) {
      Vec v;
      v.reserve_exact(static_cast<usize>(std::size(r)));
      for (auto&& x : r) v.push_unchecked(std::forward<decltype(x)>(x));
      return v;
    } else {
      return from_iter(std::begin(r), std::end(r));
    }
  }
  template <vec_internal::NextIterator I>
  static Vec collect(I it) {
    Vec v;
    for (auto x = it.next(); x.is_some(); x = it.next()) v.push_collected(std::move(*x));
    return v;
  }

  // Takes over `len` initialized elements in a block of `cap` allocated by the global
  // allocator with `cap * sizeof(T)` bytes and `alignof(T)` (or the dangling pointer, cap 0).
  static Vec from_raw_parts(T* ptr, usize len, usize cap) noexcept {
    return Vec(RawVec<T>::from_raw_parts(ptr, cap), len);
  }
  struct RawParts {
    T* ptr;
    usize len;
    usize cap;
  };
  // Gives up ownership: (pointer, length, capacity).
  RawParts into_raw_parts() noexcept {
    RawParts r{as_mut_ptr(), len_, capacity()};
    len_ = 0;
    (void)buf_.leak();
    return r;
  }

  Vec(Vec&& o) noexcept : buf_(std::move(o.buf_)), len_(o.len_) { o.len_ = 0; }
  Vec& operator=(Vec&& o) noexcept {
    if (this != &o) {
      clear();
      buf_ = std::move(o.buf_);
      len_ = o.len_;
      o.len_ = 0;
    }
    return *this;
  }
  // A copy with capacity exactly the length.
  Vec(const Vec& o)
    requires std::is_copy_constructible_v<T>
      : Vec(from_slice(o.as_slice())) {}
  Vec& operator=(const Vec& o)
    requires std::is_copy_constructible_v<T>
  {
    clone_from(o);
    return *this;
  }
  ~Vec() { vec_internal::destroy(ptr(), len_); }

  Vec clone() const
    requires std::is_copy_constructible_v<T>
  {
    return from_slice(as_slice());
  }
  // Becomes a copy of `o`, reusing this allocation: truncate to its length, assign over the
  // common prefix, append the rest.
  void clone_from(const Vec& o)
    requires std::is_copy_constructible_v<T>
  {
    if (this == &o) return;
    if (len_ > o.len_) truncate(o.len_);
    for (usize i = 0; i < len_; ++i) ptr()[i] = o.ptr()[i];
    extend_from_slice(o.as_slice().slice_unchecked(len_, o.len_));
  }

  // ---- access ------------------------------------------------------------------------------

  usize len() const noexcept { return len_; }
  usize size() const noexcept { return len_; }
  bool is_empty() const noexcept { return len_ == 0; }
  usize capacity() const noexcept { return buf_.capacity(); }
  const T* as_ptr() const noexcept { return ptr(); }
  T* as_mut_ptr() noexcept { return ptr(); }
  const T* data() const noexcept { return ptr(); }
  T* data() noexcept { return ptr(); }
  Slice<T> as_slice() const noexcept { return Slice<T>(ptr(), len_); }
  SliceMut<T> as_mut_slice() noexcept { return SliceMut<T>(ptr(), len_); }
  operator Slice<T>() const noexcept { return as_slice(); }

  T* begin() noexcept { return ptr(); }
  T* end() noexcept { return ptr() + len_; }
  const T* begin() const noexcept { return ptr(); }
  const T* end() const noexcept { return ptr() + len_; }

  T& operator[](slice::Index ix) {
    if (VREL_UNLIKELY(ix.i >= len_)) panicking::panic_bounds_check(ix.i, len_, ix.loc);
    return ptr()[ix.i];
  }
  const T& operator[](slice::Index ix) const {
    if (VREL_UNLIKELY(ix.i >= len_)) panicking::panic_bounds_check(ix.i, len_, ix.loc);
    return ptr()[ix.i];
  }
  Option<T&> get(usize i) noexcept { return i < len_ ? Option<T&>(ptr()[i]) : Option<T&>(); }
  Option<const T&> get(usize i) const noexcept { return i < len_ ? Option<const T&>(ptr()[i]) : Option<const T&>(); }
  Option<const T&> first() const noexcept { return get(0); }
  Option<const T&> last() const noexcept { return len_ ? get(len_ - 1) : Option<const T&>(); }
  Option<T&> first_mut() noexcept { return get(0); }
  Option<T&> last_mut() noexcept { return len_ ? get(len_ - 1) : Option<T&>(); }

  // ---- growth and shrinking ---------------------------------------------------------------

  void reserve(usize additional) { buf_.reserve(len_, additional); }
  void reserve_exact(usize additional) { buf_.reserve_exact(len_, additional); }
  [[nodiscard]] Result<Unit, TryReserveError> try_reserve(usize additional) noexcept {
    return buf_.try_reserve(len_, additional);
  }
  [[nodiscard]] Result<Unit, TryReserveError> try_reserve_exact(usize additional) noexcept {
    return buf_.try_reserve_exact(len_, additional);
  }
  // Capacity down to the length (an empty array releases its block).
  void shrink_to_fit() { buf_.shrink_to_fit(len_, len_); }
  // Capacity down to max(length, min_capacity).
  void shrink_to(usize min_capacity) {
    if (capacity() > min_capacity) buf_.shrink_to_fit(len_ > min_capacity ? len_ : min_capacity, len_);
  }

  // ---- adding and removing -----------------------------------------------------------------

  // The length is read once and written once, after the element, on both paths: an element
  // store may alias the length word (a `u64` element and the `usize` length have the same type),
  // and reading the length back after it would carry every push's dependency through memory.
  // Written this way, a loop of pushes keeps the length in a register.
  VREL_INLINE void push(const T& value) {
    const usize len = len_;
    if (VREL_UNLIKELY(len == capacity())) {
      grow_and_place(T(value));
    } else {
      ::new (static_cast<void*>(ptr() + len)) T(value);
    }
    len_ = len + 1;
  }
  VREL_INLINE void push(T&& value) {
    const usize len = len_;
    if (VREL_UNLIKELY(len == capacity())) {
      grow_and_place(std::move(value));
    } else {
      ::new (static_cast<void*>(ptr() + len)) T(std::move(value));
    }
    len_ = len + 1;
  }
  // Constructs the new last element in place from `args`.
  template <class... A>
  T& emplace(A&&... args) {
    const usize len = len_;
    if (VREL_UNLIKELY(len == capacity())) {
      // The arguments may refer into this array: build the value before the block moves.
      grow_and_place(T(std::forward<A>(args)...));
    } else {
      ::new (static_cast<void*>(ptr() + len)) T(std::forward<A>(args)...);
    }
    len_ = len + 1;
    return ptr()[len];
  }
  Option<T> pop() {
    if (len_ == 0) return None;
    --len_;
    Option<T> out(std::move(ptr()[len_]));
    ptr()[len_].~T();
    return out;
  }

  // Puts `value` at `index` (<= len), shifting the elements after it up.
  void insert(usize index, T value, Location loc = {}) {
    const usize len = len_;
    if (VREL_UNLIKELY(index > len)) vec_internal::insert_fail(index, len, loc);
    if (len == capacity()) buf_.reserve_for_push(len);
    T* p = ptr() + index;
    vec_internal::relocate(p + 1, p, len - index);
    ::new (static_cast<void*>(p)) T(std::move(value));
    len_ = len + 1;
  }
  // Takes the element at `index` (< len), shifting the tail down.
  T remove(usize index, Location loc = {}) {
    if (VREL_UNLIKELY(index >= len_)) vec_internal::remove_fail(index, len_, loc);
    T* p = ptr() + index;
    T out(std::move(*p));
    p->~T();
    vec_internal::relocate(p, p + 1, len_ - index - 1);
    --len_;
    return out;
  }
  // Takes the element at `index` (< len); the last element takes its place.
  T swap_remove(usize index, Location loc = {}) {
    if (VREL_UNLIKELY(index >= len_)) vec_internal::swap_remove_fail(index, len_, loc);
    T* p = ptr() + index;
    T out(std::move(*p));
    p->~T();
    --len_;
    vec_internal::relocate(p, ptr() + len_, index == len_ ? 0 : 1);
    return out;
  }
  // Moves the elements [at, len) into a new array; this one keeps [0, at).
  Vec split_off(usize at, Location loc = {}) {
    if (VREL_UNLIKELY(at > len_)) vec_internal::split_off_fail(at, len_, loc);
    usize n = len_ - at;
    Vec other = with_capacity(n);
    vec_internal::relocate(other.ptr(), ptr() + at, n);
    len_ = at;
    other.len_ = n;
    return other;
  }
  // Moves all elements of `other` to the end of this array.
  void append(Vec& other) {
    reserve(other.len_);
    vec_internal::relocate(ptr() + len_, other.ptr(), other.len_);
    len_ += other.len_;
    other.len_ = 0;
  }

  // Keeps the first `n` elements; the length changes first, then the rest are destroyed in
  // index order.
  void truncate(usize n) {
    if (n >= len_) return;
    usize old = len_;
    len_ = n;
    vec_internal::destroy(ptr() + n, old - n);
  }
  void clear() { truncate(0); }

  // To length `n`: truncates, or appends values made by `f()`.
  template <class F>
  void resize_with(usize n, F&& f) {
    if (n <= len_) return truncate(n);
    reserve(n - len_);
    while (len_ < n) push_unchecked(f());
  }
  // To length `n`: truncates, or appends copies of `value` (taken by value: it may be an
  // element of this array, which growth moves).
  void resize(usize n, T value)
    requires std::is_copy_constructible_v<T>
  {
    if (n <= len_) return truncate(n);
    reserve(n - len_);
    while (len_ < n) push_unchecked(value);
  }

  // Appends copies of the elements of `s` (which may be a view into this array).
  VREL_INLINE void extend_from_slice(Slice<T> s)
    requires std::is_copy_constructible_v<T>
  {
    const usize len = len_;
    if (VREL_UNLIKELY(s.len() > capacity() - len)) s = grow_for(s);
    T* dst = ptr() + len;
    if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) == 1) {
      vec_internal::copy_bytes(reinterpret_cast<u8*>(dst), reinterpret_cast<const u8*>(s.data()), s.len());
      len_ = len + s.len();
    } else if constexpr (std::is_trivially_copyable_v<T>) {
      if (s.len() != 0) __builtin_memcpy(static_cast<void*>(dst), s.data(), s.len() * sizeof(T));
      len_ = len + s.len();
    } else {
      for (usize i = 0; i < s.len(); ++i) {
        ::new (static_cast<void*>(dst + i)) T(s.get_unchecked(i));
        ++len_;
      }
    }
  }
  // Appends the elements of a range, or of an iterator with `next()`.
  template <class R>
  void extend(R&& r) {
    if constexpr (vec_internal::NextIterator<std::remove_cvref_t<R>>) {
      for (auto x = r.next(); x.is_some(); x = r.next()) push(std::move(*x));
    } else {
      if constexpr (requires { std::size(r); }) reserve(static_cast<usize>(std::size(r)));
      for (auto&& x : r) push(std::forward<decltype(x)>(x));
    }
  }

  // Removes the elements of `range` and hands them out through the returned drain; panics with
  // the slice range messages when the range does not fit.
  template <slice::slice_internal::RangeLike R>
  vec::Drain<T> drain(R range, Location loc = {}) {
    Range r = slice::range(range, len_, loc);
    usize old = len_;
    // Until the drain ends, the array ends before the range: a drain that is leaked leaves
    // only the prefix, never a doubly owned element.
    len_ = r.start;
    return vec::Drain<T>(*this, r.start, r.end, old);
  }

  // Keeps the elements for which `keep(element)` holds, in order.
  template <class F>
  void retain(F&& keep) {
    struct Guard {
      Vec* v;
      usize read, write, old;
      ~Guard() {
        // Also on a panic out of `keep`: close the gap over what was not yet examined.
        vec_internal::relocate(v->ptr() + write, v->ptr() + read, old - read);
        v->len_ = write + (old - read);
      }
    } g{this, 0, 0, len_};
    len_ = 0;
    T* p = ptr();
    while (g.read < g.old) {
      if (keep(static_cast<const T&>(p[g.read]))) {
        vec_internal::relocate(p + g.write, p + g.read, 1);
        ++g.write;
      } else {
        p[g.read].~T();
      }
      ++g.read;
    }
  }

  // Sets the length without touching elements: the caller has initialized [0, n) (n <= cap)
  // or takes over destroying what lies beyond n.
  void set_len(usize n) noexcept { len_ = n; }
  // Gives up ownership of the elements and block; they live for the rest of the program.
  SliceMut<T> leak() noexcept {
    usize n = len_;
    len_ = 0;
    return SliceMut<T>(buf_.leak(), n);
  }

  // Appends without checking the capacity (the caller reserved it).
  template <class U>
  VREL_INLINE void push_unchecked(U&& value) {
    const usize len = len_;
    ::new (static_cast<void*>(ptr() + len)) T(std::forward<U>(value));
    len_ = len + 1;
  }

 private:
  template <class>
  friend class vec::Drain;
  Vec(RawVec<T>&& buf, usize len) noexcept : buf_(std::move(buf)), len_(len) {}
  T* ptr() const noexcept { return buf_.ptr(); }

  // The growth step of a push into a full array: makes room and places `value` (already moved
  // out of anything the growth could move) one past the end; the caller updates the length.
  VREL_INLINE void grow_and_place(T&& value) {
    buf_.reserve_for_push(len_);
    ::new (static_cast<void*>(ptr() + len_)) T(std::move(value));
  }
  // Grows for appending `s`; a view into this array follows its elements to the new block.
  VREL_NOINLINE Slice<T> grow_for(Slice<T> s) {
    const auto base = reinterpret_cast<uintptr_t>(ptr());
    const auto src = reinterpret_cast<uintptr_t>(s.data());
    const bool inside = src >= base && src < base + len_ * sizeof(T);
    buf_.reserve(len_, s.len());
    if (inside) return Slice<T>(ptr() + (src - base) / sizeof(T), s.len());
    return s;
  }
  // One element of a collection of unknown length: capacity 1 first, then amortized.
  template <class U>
  void push_collected(U&& value) {
    if (capacity() == 0) {
      T tmp(std::forward<U>(value));
      buf_.reserve_exact(0, 1);
      push_unchecked(std::move(tmp));
    } else {
      push(std::forward<U>(value));
    }
  }

  RawVec<T> buf_;
  usize len_ = 0;
};

static_assert(sizeof(Vec<u8>) == 24);

template <class T, class U>
bool operator==(const Vec<T>& a, const Vec<U>& b) {
  if (a.len() != b.len()) return false;
  for (usize i = 0; i < a.len(); ++i)
    if (!(a.data()[i] == b.data()[i])) return false;
  return true;
}
template <class T>
bool operator==(const Vec<T>& a, Slice<T> b) {
  return a.as_slice() == b;
}

// `Debug`: the list form, [a, b, c].
template <class T>
struct fmt::Debug<Vec<T>> {
  static auto fmt(const Vec<T>& v, auto& f) { return fmt::Debug<Slice<T>>::fmt(v.as_slice(), f); }
};

// `Hash`: as the slice of its elements, which is also the form a `Vec` key is looked up by.
template <class T>
struct hash::Hash<Vec<T>> {
  template <class H>
  VREL_INLINE static void hash(const Vec<T>& v, H& h) {
    hash::Hash<Slice<T>>::hash(v.as_slice(), h);
  }
};
template <class T>
struct hash::Borrow<Vec<T>> {
  using Type = Slice<T>;
  static Slice<T> borrow(const Vec<T>& v) noexcept { return v.as_slice(); }
};

}  // namespace vrel

namespace vrel {

// `n` copies of the elements of `s` back to back, in one allocation of exactly the total:
// the source is copied in once, then the filled part is doubled while that fits, then the rest
// is copied from the front. `n` = 0 gives an empty array (no allocation, no size test); a
// total that overflows a machine word panics "capacity overflow".
template <class T>
  requires std::is_copy_constructible_v<T>
Vec<T> repeat(Slice<T> s, usize n) {
  if (n == 0) return Vec<T>();
  usize total;
  if (__builtin_mul_overflow(s.len(), n, &total)) raw_vec_internal::capacity_overflow();
  Vec<T> v = Vec<T>::with_capacity(total);
  if constexpr (std::is_trivially_copyable_v<T>) {
    T* p = v.as_mut_ptr();
    usize filled = s.len();
    if (filled != 0) __builtin_memcpy(static_cast<void*>(p), s.data(), filled * sizeof(T));
    for (usize m = n >> 1; m > 0; m >>= 1) {
      __builtin_memcpy(static_cast<void*>(p + filled), p, filled * sizeof(T));
      filled *= 2;
    }
    if (total > filled) __builtin_memcpy(static_cast<void*>(p + filled), p, (total - filled) * sizeof(T));
    v.set_len(total);
  } else {
    for (usize i = 0; i < n; ++i) v.extend_from_slice(s);
  }
  return v;
}

}  // namespace vrel
