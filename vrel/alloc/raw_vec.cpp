/*
 * Grows, allocates and shrinks raw element buffers without knowing the element type: size and
 * alignment come in an `Elem`, and a `Relocate` function moves elements that cannot be moved
 * bytewise. Growth picks a capacity in `amortized` or `exact`, then `grow_to` checks the byte size
 * and `finish_grow` obtains the block. The `try_` forms hand a failure back as a
 * `TryReserveError`; the others end in `handle_reserve_failure`, which does not return.
 */
#include "vrel/alloc/raw_vec.h"

#include "vrel/core/panicking.h"

namespace vrel::raw_vec_internal {

using alloc::Layout;

void capacity_overflow() { panicking::panic("capacity overflow", Location{}); }

namespace {

[[noreturn]] VREL_COLD void handle_reserve_failure(TryReserveError e) {
  // Overflow must be ruled out first, because such an error carries no usable layout.
  if (e.is_capacity_overflow()) capacity_overflow();
  alloc::handle_alloc_error(e.layout());
}

// The growth steps shared by every form. Returns true on success; on failure `err` says why
// and the buffer is unchanged.
VREL_INLINE bool grow_to(Buf& buf, usize new_cap, usize len, Elem elem, Relocate relocate,
                         TryReserveError& err) noexcept {
  usize new_size;
  if (VREL_UNLIKELY(__builtin_mul_overflow(new_cap, elem.size, &new_size))) {
    err = TryReserveError::capacity_overflow();
    return false;
  }
  const Layout new_layout = Layout::from_size_align_unchecked(new_size, elem.align);
  // The old byte size needs no overflow check: a buffer that holds a block passed this test when
  // it was made. Capacity 0 gives size 0, which tells `finish_grow` there is no old block.
  Grown g = finish_grow(new_layout, Current{buf.ptr, buf.cap * elem.size}, relocate, len);
  if (VREL_UNLIKELY(g.ptr == nullptr)) {
    err = TryReserveError::alloc_error(new_layout);
    return false;
  }
  // The allocated size is exactly new_cap elements (no size classes), so the capacity is
  // new_cap without dividing.
  buf.ptr = g.ptr;
  buf.cap = new_cap;
  return true;
}

VREL_INLINE bool amortized(Buf& buf, usize len, usize additional, Elem elem, Relocate relocate,
                           TryReserveError& err) noexcept {
  usize required;
  if (VREL_UNLIKELY(__builtin_add_overflow(len, additional, &required))) {
    err = TryReserveError::capacity_overflow();
    return false;
  }
  // (The doubling saturates; a capacity that large has already failed the size test below.)
  usize doubled = buf.cap > ~usize{0} / 2 ? ~usize{0} : buf.cap * 2;
  // Doubling keeps repeated pushes cheap, while a large request wins outright: with capacity 4 and
  // length 4, adding 1 gives 8, adding 10 gives 14.
  usize new_cap = doubled > required ? doubled : required;
  usize min_cap = min_non_zero_cap(elem.size);
  if (new_cap < min_cap) new_cap = min_cap;
  return grow_to(buf, new_cap, len, elem, relocate, err);
}

// Takes just `len + additional`, with no doubling and no minimum, so repeated small calls may
// reallocate each time.
VREL_INLINE bool exact(Buf& buf, usize len, usize additional, Elem elem, Relocate relocate,
                       TryReserveError& err) noexcept {
  usize required;
  if (VREL_UNLIKELY(__builtin_add_overflow(len, additional, &required))) {
    err = TryReserveError::capacity_overflow();
    return false;
  }
  return grow_to(buf, required, len, elem, relocate, err);
}

}  // namespace

Grown finish_grow(Layout new_layout, Current current, Relocate relocate, usize live) noexcept {
  u8* p;
  // Size 0 means `current.ptr` owns nothing, so it must not reach `realloc` or `dealloc`.
  if (current.size == 0) {
    if (new_layout.size() == 0) return Grown{new_layout.dangling(), 0};
    p = alloc::alloc(new_layout);
  } else if (relocate == nullptr) {
    p = alloc::realloc(current.ptr, Layout::from_size_align_unchecked(current.size, new_layout.align()),
                       new_layout.size());
  } else {
    // Elements that must be moved one by one: a fresh block, then release of the old one.
    p = new_layout.size() == 0 ? new_layout.dangling() : alloc::alloc(new_layout);
    // On a null result the old block is neither moved from nor released, so the caller's buffer
    // stays valid.
    if (p != nullptr) {
      relocate(p, current.ptr, live);
      alloc::dealloc(current.ptr, Layout::from_size_align_unchecked(current.size, new_layout.align()));
    }
  }
  return Grown{p, new_layout.size()};
}

Result<Unit, TryReserveError> try_grow_amortized(Buf& buf, usize len, usize additional, Elem elem,
                                                 Relocate relocate) noexcept {
  // Only a starting value, as the type has no default constructor; each failing path overwrites
  // it.
  TryReserveError err = TryReserveError::capacity_overflow();
  if (amortized(buf, len, additional, elem, relocate, err)) return Ok();
  return Err(err);
}

Result<Unit, TryReserveError> try_grow_exact(Buf& buf, usize len, usize additional, Elem elem,
                                             Relocate relocate) noexcept {
  TryReserveError err = TryReserveError::capacity_overflow();
  if (exact(buf, len, additional, elem, relocate, err)) return Ok();
  return Err(err);
}

void grow_amortized(Buf& buf, usize len, usize additional, Elem elem, Relocate relocate) {
  TryReserveError err = TryReserveError::capacity_overflow();
  if (VREL_UNLIKELY(!amortized(buf, len, additional, elem, relocate, err))) handle_reserve_failure(err);
}

// Works on a copy of `buf`, so the caller must store the result: its own copy may point to a
// released block.
Buf grow_one(Buf buf, usize len, Elem elem, Relocate relocate) {
  grow_amortized(buf, len, 1, elem, relocate);
  return buf;
}

void grow_exact(Buf& buf, usize len, usize additional, Elem elem, Relocate relocate) {
  TryReserveError err = TryReserveError::capacity_overflow();
  if (VREL_UNLIKELY(!exact(buf, len, additional, elem, relocate, err))) handle_reserve_failure(err);
}

u8* allocate_in(usize cap, bool zeroed, Elem elem) {
  // The alignment serves as a non-null, aligned placeholder that must not be dereferenced or
  // freed.
  if (cap == 0) return reinterpret_cast<u8*>(elem.align);
  usize size;
  if (__builtin_mul_overflow(cap, elem.size, &size)) capacity_overflow();
  Layout layout = Layout::from_size_align_unchecked(size, elem.align);
  u8* p = zeroed ? alloc::alloc_zeroed(layout) : alloc::alloc(layout);
  if (VREL_UNLIKELY(p == nullptr)) alloc::handle_alloc_error(layout);
  return p;
}

// Needs a buffer that owns a block, `amount` no larger than `buf.cap`, and `live` elements that
// fit in `amount`; none of this is checked here.
void shrink(Buf& buf, usize amount, Elem elem, Relocate relocate, usize live) {
  Layout old_layout = Layout::from_size_align_unchecked(buf.cap * elem.size, elem.align);
  // Zero capacity releases the block and restores the placeholder that `allocate_in(0, ...)`
  // returns. With a null `relocate`, this also keeps a zero size away from `realloc`.
  if (amount == 0) {
    alloc::dealloc(buf.ptr, old_layout);
    buf.ptr = reinterpret_cast<u8*>(elem.align);
    buf.cap = 0;
    return;
  }
  usize new_size = amount * elem.size;
  Layout new_layout = Layout::from_size_align_unchecked(new_size, elem.align);
  u8* p;
  if (relocate == nullptr) {
    p = alloc::realloc(buf.ptr, old_layout, new_size);
  } else {
    p = alloc::alloc(new_layout);
    if (p != nullptr) {
      relocate(p, buf.ptr, live);
      alloc::dealloc(buf.ptr, old_layout);
    }
  }
  if (VREL_UNLIKELY(p == nullptr)) alloc::handle_alloc_error(new_layout);
  // Stored only once the new block is secured.
  buf.ptr = p;
  buf.cap = amount;
}

}  // namespace vrel::raw_vec_internal
