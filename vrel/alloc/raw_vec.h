// `RawVec<T>`: the raw buffer behind `Vec` and `String`, a pointer and a capacity, with the
// growth policy every buffer of the library shares.
//
//   vrel::RawVec<u32> buf = vrel::RawVec<u32>::with_capacity(10);
//   buf.reserve(/*len=*/10, /*additional=*/1);   // grows to max(2 * 10, 11) = 20
//
// The buffer owns its allocation but knows nothing of which elements are initialized; its
// owner tracks that and destroys them. Layout (two machine words, in this order):
//   ptr  address of element 0, never null; while the capacity is 0 it is the dangling address
//        equal to alignof(T) and nothing is allocated
//   cap  number of elements the allocation holds; when cap > 0 the block was allocated with
//        cap * sizeof(T) bytes and alignof(T), and exactly that layout goes back to the
//        allocator on reallocation and release
// Growth (`reserve`): when the spare room is too small, the new capacity is the larger of twice
// the old one and the required count, and at least `min_non_zero_cap` (8 for bytes, 4 for
// elements up to 1 KiB, 1 above); it is never rounded to a power of two or an allocator size
// class. `reserve_exact` grows to exactly the required count. Size arithmetic that overflows a
// machine word panics "capacity overflow"; an allocator refusal goes to `handle_alloc_error`.
// The `try_` forms return a `TryReserveError` instead and leave the buffer unchanged.
#pragma once

#include "vrel/alloc/alloc.h"
#include "vrel/alloc/collections/try_reserve_error.h"
#include "vrel/core/alloc/layout.h"
#include "vrel/core/alloc/relocate.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"

#include <new>
#include <type_traits>
#include <utility>

namespace vrel {

namespace raw_vec_internal {

// The type-independent half of a buffer: the compiled library grows it knowing only the
// element size and alignment.
struct Buf {
  u8* ptr;
  usize cap;
};

struct Elem {
  usize size;
  usize align;
};

// Moves `n` elements from `src` to `dst` (fresh, non-overlapping storage) and destroys the
// sources; null for trivially relocatable types, whose blocks are resized by reallocation.
using Relocate = void (*)(void* dst, void* src, usize n);

// The smallest capacity an amortized growth produces.
constexpr usize min_non_zero_cap(usize elem_size) noexcept {
  if (elem_size == 1) return 8;
  if (elem_size <= 1024) return 4;
  return 1;
}

// The current block handed to `finish_grow`: size 0 means there is none (the capacity is 0;
// a real block never has size 0).
struct Current {
  u8* ptr;
  usize size;
};
// The result of `finish_grow`: the new block and its size, or a null pointer when the
// allocator refused the new layout (the `AllocError` of that layout; the old block is intact).
// Two words, returned in registers.
struct Grown {
  u8* ptr;
  usize size;
};

// The one place that talks to the allocator for growth: allocates `new_layout` when there is
// no current block, else reallocates it. `relocate` (with the number of live elements) moves
// them by hand into a fresh block instead of reallocating.
VREL_API Grown finish_grow(alloc::Layout new_layout, Current current, Relocate relocate = nullptr,
                           usize live = 0) noexcept;

VREL_API Result<Unit, TryReserveError> try_grow_amortized(Buf& buf, usize len, usize additional, Elem elem,
                                                          Relocate relocate) noexcept;
VREL_API Result<Unit, TryReserveError> try_grow_exact(Buf& buf, usize len, usize additional, Elem elem,
                                                      Relocate relocate) noexcept;
// The infallible forms: panic "capacity overflow" or call `handle_alloc_error`.
VREL_API void grow_amortized(Buf& buf, usize len, usize additional, Elem elem, Relocate relocate);
// The growth step of a push into a full buffer, by value in and out: a caller whose array lives
// in registers keeps it there, since no address of it reaches the call.
VREL_API Buf grow_one(Buf buf, usize len, Elem elem, Relocate relocate);
VREL_API void grow_exact(Buf& buf, usize len, usize additional, Elem elem, Relocate relocate);
// A block of exactly `cap` elements (the dangling pointer for 0).
VREL_API u8* allocate_in(usize cap, bool zeroed, Elem elem);
// Shrinks to `amount` elements (< cap), `live` of them initialized.
VREL_API void shrink(Buf& buf, usize amount, Elem elem, Relocate relocate, usize live);

// Panics with "capacity overflow".
[[noreturn]] VREL_COLD VREL_API void capacity_overflow();

template <class T>
void relocate_erased(void* dst, void* src, usize n) {
  T* d = static_cast<T*>(dst);
  T* s = static_cast<T*>(src);
  for (usize i = 0; i < n; ++i) {
    ::new (static_cast<void*>(d + i)) T(std::move(s[i]));
    s[i].~T();
  }
}

template <class T>
inline constexpr Relocate RELOCATE = TRIVIALLY_RELOCATABLE<T> ? nullptr : &relocate_erased<T>;

}  // namespace raw_vec_internal

template <class T>
class RawVec {
  static_assert(!std::is_reference_v<T> && !std::is_const_v<T>, "RawVec holds mutable objects");

 public:
  using trivially_relocatable = void;
  static constexpr raw_vec_internal::Elem ELEM{sizeof(T), alignof(T)};
  static constexpr usize MIN_NON_ZERO_CAP = raw_vec_internal::min_non_zero_cap(sizeof(T));

  // No allocation.
  constexpr RawVec() noexcept : buf_{dangling(), 0} {}
  static RawVec with_capacity(usize cap) { return allocate_in(cap, false); }
  static RawVec with_capacity_zeroed(usize cap) { return allocate_in(cap, true); }
  static RawVec allocate_in(usize cap, bool zeroed) {
    if (cap == 0) return RawVec();
    return RawVec(raw_vec_internal::allocate_in(cap, zeroed, ELEM), cap);
  }
  // Takes over a block of `cap` elements allocated with the global allocator (or the dangling
  // pointer with cap 0).
  static RawVec from_raw_parts(T* ptr, usize cap) noexcept { return RawVec(reinterpret_cast<u8*>(ptr), cap); }

  RawVec(RawVec&& o) noexcept : buf_(o.buf_) { o.buf_ = {dangling(), 0}; }
  RawVec& operator=(RawVec&& o) noexcept {
    if (this != &o) {
      release();
      buf_ = o.buf_;
      o.buf_ = {dangling(), 0};
    }
    return *this;
  }
  RawVec(const RawVec&) = delete;
  RawVec& operator=(const RawVec&) = delete;
  ~RawVec() { release(); }

  T* ptr() const noexcept { return reinterpret_cast<T*>(buf_.ptr); }
  usize capacity() const noexcept { return buf_.cap; }

  // Room for at least `len + additional` elements (amortized growth).
  VREL_INLINE void reserve(usize len, usize additional) {
    if (VREL_UNLIKELY(additional > buf_.cap - len)) grow_amortized(len, additional);
  }
  // The growth step of `push`: the buffer is full at `len`.
  VREL_INLINE void reserve_for_push(usize len) {
    buf_ = raw_vec_internal::grow_one(buf_, len, ELEM, raw_vec_internal::RELOCATE<T>);
  }
  // Room for exactly `len + additional` elements when the spare room is too small.
  void reserve_exact(usize len, usize additional) {
    if (additional > buf_.cap - len)
      raw_vec_internal::grow_exact(buf_, len, additional, ELEM, raw_vec_internal::RELOCATE<T>);
  }
  [[nodiscard]] Result<Unit, TryReserveError> try_reserve(usize len, usize additional) noexcept {
    if (additional <= buf_.cap - len) return Ok();
    return raw_vec_internal::try_grow_amortized(buf_, len, additional, ELEM, raw_vec_internal::RELOCATE<T>);
  }
  [[nodiscard]] Result<Unit, TryReserveError> try_reserve_exact(usize len, usize additional) noexcept {
    if (additional <= buf_.cap - len) return Ok();
    return raw_vec_internal::try_grow_exact(buf_, len, additional, ELEM, raw_vec_internal::RELOCATE<T>);
  }
  // Shrinks the capacity to `amount` (when smaller); `live` elements are initialized.
  void shrink_to_fit(usize amount, usize live) {
    if (amount < buf_.cap) raw_vec_internal::shrink(buf_, amount, ELEM, raw_vec_internal::RELOCATE<T>, live);
  }
  void shrink_to_fit(usize amount) { shrink_to_fit(amount, amount); }

  // Gives up the block without releasing it.
  T* leak() noexcept {
    T* p = ptr();
    buf_ = {dangling(), 0};
    return p;
  }

 private:
  static u8* dangling() noexcept { return reinterpret_cast<u8*>(alignof(T)); }
  RawVec(u8* p, usize cap) noexcept : buf_{p, cap} {}
  VREL_NOINLINE void grow_amortized(usize len, usize additional) {
    raw_vec_internal::grow_amortized(buf_, len, additional, ELEM, raw_vec_internal::RELOCATE<T>);
  }
  void release() noexcept {
    if (buf_.cap != 0) alloc::dealloc(buf_.ptr, alloc::Layout::from_size_align_unchecked(buf_.cap * sizeof(T), alignof(T)));
  }

  raw_vec_internal::Buf buf_;
};

static_assert(sizeof(RawVec<u8>) == 16);

}  // namespace vrel
