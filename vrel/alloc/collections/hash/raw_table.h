// `RawTable<T>`: the open-addressing hash table under `HashMap` and `HashSet`. It stores
// elements and finds them by a 64-bit hash that its user computes; it knows nothing of keys.
//
//   vrel::collections::RawTable<Entry> t;
//   new (t.prepare_insert(h, rehash)) Entry{...};   Entry* e = t.find(h, [&](const Entry& x) { return x.k == k; });
//
// Layout: one allocation holding the buckets (element slots) and below them, after the last
// slot, the control bytes (see "internal/group.h": one per bucket, 7 bits of the hash or
// EMPTY / DELETED, plus one repeated group). `ctrl_` points at control byte 0, and slot i lies
// i + 1 slots below it, so one pointer reaches both. The bucket count is a power of two, at
// least 4; a table that never allocated points at a shared read-only EMPTY group with bucket
// mask 0. Lookups start at the bucket picked by the hash's low bits and scan 16 control bytes
// at a time (SSE2), comparing the 7-bit tag first and calling the caller's equality only on a
// tag match; groups follow each other by triangular probing (1, 2, 3 ... groups on), which
// visits every group of a power-of-two table. At most 7/8 of the buckets hold elements
// (`bucket_mask_to_capacity`); inserting into an EMPTY byte uses up `growth_left`, and when it
// runs out the table is rebuilt: at twice the size, or at the same size when removals left
// tombstones enough (at most half the capacity is in use), which reclaims every DELETED byte.
// A removal leaves EMPTY where no probe can have passed the bucket, DELETED otherwise.
//
// Elements move (rebuilds, removals) by the library's relocation rule: a trivially relocatable
// type as bytes, any other by its move constructor, which must not throw. Failure: capacity
// arithmetic that overflows panics "Hash table capacity overflow" (the `try_` forms return
// `TryReserveError` instead); a refused allocation goes to `handle_alloc_error`. Panics from
// the caller's code leave the table valid and every element alive exactly once: a hash that
// panics during a rebuild leaves the table as it was (the rebuild copies bytes and keeps the
// originals until it completes, or, for types that must be moved one by one, computes every
// hash before it moves anything); an element destructor that panics while the table is
// cleared or released leaves the rest still destroyed (a second panic during that unwinding
// aborts, as any panic while panicking does).
#pragma once

#include "vrel/alloc/alloc.h"
#include "vrel/alloc/collections/hash/internal/group.h"
#include "vrel/alloc/collections/try_reserve_error.h"
#include "vrel/core/alloc/layout.h"
#include "vrel/core/alloc/relocate.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/sort/relocate.h"
#include "vrel/core/types.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace vrel::collections {

namespace hash_map_internal {

// "Hash table capacity overflow".
[[noreturn]] VREL_COLD VREL_API void capacity_overflow(const Location& loc);

// How many elements a table of `bucket_mask + 1` buckets holds: all but one below 8 buckets,
// 7/8 of them above.
VREL_INLINE constexpr usize bucket_mask_to_capacity(usize bucket_mask) noexcept {
  return bucket_mask < 8 ? bucket_mask : ((bucket_mask + 1) / 8) * 7;
}

// The bucket count that holds `cap` elements, or 0 when it does not fit a machine word.
constexpr usize capacity_to_buckets(usize cap) noexcept {
  if (cap < 8) return cap < 4 ? 4 : 8;
  if (cap > std::numeric_limits<usize>::max() / 8) return 0;
  const usize adjusted = cap * 8 / 7;
  if (adjusted > (usize{1} << 62)) return 0;
  return std::bit_ceil(adjusted);
}

// Where the control bytes start in a block of `buckets` slots of `T`, and the block's layout.
struct BlockLayout {
  usize ctrl_offset;
  usize size;
  usize align;
};

template <class T>
constexpr usize CTRL_ALIGN = alignof(T) > GROUP_WIDTH ? alignof(T) : GROUP_WIDTH;

template <class T>
constexpr bool block_layout(usize buckets, BlockLayout& out) noexcept {
  constexpr usize align = CTRL_ALIGN<T>;
  usize data;
  if (__builtin_mul_overflow(buckets, sizeof(T), &data)) return false;
  if (data > std::numeric_limits<usize>::max() - (align - 1)) return false;
  const usize ctrl_offset = (data + align - 1) & ~(align - 1);
  usize size;
  if (__builtin_add_overflow(ctrl_offset, buckets + GROUP_WIDTH, &size)) return false;
  if (size > static_cast<usize>(std::numeric_limits<isize>::max()) - (align - 1)) return false;
  out = BlockLayout{ctrl_offset, size, align};
  return true;
}

// The layout of a block that was allocated, so whose arithmetic is known to fit.
template <class T>
constexpr BlockLayout allocated_layout(usize buckets) noexcept {
  constexpr usize align = CTRL_ALIGN<T>;
  const usize ctrl_offset = (buckets * sizeof(T) + align - 1) & ~(align - 1);
  return BlockLayout{ctrl_offset, ctrl_offset + buckets + GROUP_WIDTH, align};
}

// The control bytes of an unallocated table. (Where they point is hidden from the optimizer:
// it would otherwise see slot addresses below the shared group on paths that never run for an
// empty table, and warn of them as out of bounds.)
VREL_INLINE u8* empty_ctrl() noexcept {
  u8* p = const_cast<u8*>(EMPTY_GROUP);
  __asm__("" : "+r"(p));
  return p;
}

enum class Fallibility : u8 { Fallible, Infallible };

// The failure of a growth, reported the way the caller asked for.
VREL_INLINE TryReserveError report(Fallibility f, TryReserveError e, const Location& loc) {
  if (f == Fallibility::Infallible) {
    if (e.is_capacity_overflow()) capacity_overflow(loc);
    alloc::handle_alloc_error(e.layout());
  }
  return e;
}

}  // namespace hash_map_internal

template <class T>
class RawTable;

// The occupied buckets of a table in bucket order, as pointers; null after the last. Reads the
// control bytes one aligned group at a time. Removing the element just returned (and only
// that one) does not disturb the walk.
template <class T>
class RawIter {
  using Group = hash_map_internal::Group;
  using BitMask = hash_map_internal::BitMask;

 public:
  RawIter() noexcept
      : data_(nullptr), next_ctrl_(hash_map_internal::EMPTY_GROUP), current_(0), items_(0) {}

  VREL_INLINE T* next() noexcept {
    if (items_ == 0) return nullptr;
    while (!current_.any()) {
      data_ -= hash_map_internal::GROUP_WIDTH;
      current_ = Group::load_aligned(next_ctrl_).match_full();
      next_ctrl_ += hash_map_internal::GROUP_WIDTH;
    }
    const usize bit = current_.lowest();
    current_.remove_lowest();
    --items_;
    return data_ - bit - 1;
  }
  usize len() const noexcept { return items_; }

 private:
  friend class RawTable<T>;
  RawIter(u8* ctrl, usize items) noexcept
      : data_(reinterpret_cast<T*>(ctrl)),
        next_ctrl_(ctrl + hash_map_internal::GROUP_WIDTH),
        current_(Group::load_aligned(ctrl).match_full()),
        items_(items) {}

  T* data_;  // slot 0 of the current group is data_ - 1, slot b is data_ - b - 1
  const u8* next_ctrl_;
  BitMask current_;  // occupied buckets of the current group not yet returned
  usize items_;      // occupied buckets not yet returned
};

template <class T>
class RawTable {
  static_assert(sort_internal::RELOCATABLE<T>, "elements must move without throwing");

  using Group = hash_map_internal::Group;
  using BitMask = hash_map_internal::BitMask;
  using Fallibility = hash_map_internal::Fallibility;
  static constexpr usize WIDTH = hash_map_internal::GROUP_WIDTH;
  static constexpr bool NOTHROW_DROP = std::is_nothrow_destructible_v<T>;

 public:
  using trivially_relocatable = void;

  RawTable() noexcept : ctrl_(hash_map_internal::empty_ctrl()), bucket_mask_(0), growth_left_(0), items_(0) {}

  // Room for `capacity` elements without a rebuild.
  static RawTable with_capacity(usize capacity, Location loc = {}) {
    RawTable t;
    if (capacity != 0) (void)t.allocate(capacity, Fallibility::Infallible, loc);
    return t;
  }

  RawTable(RawTable&& o) noexcept : ctrl_(o.ctrl_), bucket_mask_(o.bucket_mask_), growth_left_(o.growth_left_), items_(o.items_) {
    o.forget();
  }
  RawTable& operator=(RawTable&& o) noexcept(NOTHROW_DROP) {
    if (this != &o) {
      RawTable old(static_cast<RawTable&&>(*this));
      take(o);
    }
    return *this;
  }
  // A copy with every element at the same bucket (no hashing). The tombstones are copied too:
  // a probe may have to pass them to reach an element.
  RawTable(const RawTable& o) : RawTable() {
    if (o.items_ == 0) return;
    (void)allocate_buckets(o.buckets(), Fallibility::Infallible, Location{});
    std::memcpy(ctrl_, o.ctrl_, buckets() + WIDTH);
    if constexpr (std::is_trivially_copyable_v<T>) {
      std::memcpy(static_cast<void*>(bucket(bucket_mask_)), static_cast<const void*>(o.bucket(bucket_mask_)),
                  buckets() * sizeof(T));
      items_ = o.items_;
    } else {
      // Each element's byte stands as a tombstone until the element exists, so a copy that
      // panics leaves a table whose destructor releases exactly the copies made.
      RawIter<T> it = o.raw_iter();
      while (const T* src = it.next()) set_ctrl(o.index_of(src), hash_map_internal::DELETED);
      it = o.raw_iter();
      while (const T* src = it.next()) {
        const usize i = o.index_of(src);
        ::new (static_cast<void*>(bucket(i))) T(*src);
        set_ctrl(i, o.ctrl_[i]);
        ++items_;
      }
    }
    growth_left_ = o.growth_left_;
  }
  RawTable& operator=(const RawTable& o) {
    if (this != &o) {
      RawTable c(o);
      *this = static_cast<RawTable&&>(c);
    }
    return *this;
  }

  ~RawTable() noexcept(NOTHROW_DROP) {
    if (is_empty_singleton()) return;
    struct Free {
      RawTable* t;
      ~Free() { t->free_buckets(); }
    } free{this};
    drop_elements();
  }

  usize len() const noexcept { return items_; }
  bool is_empty() const noexcept { return items_ == 0; }
  usize buckets() const noexcept { return bucket_mask_ + 1; }
  // Elements the table holds before its next rebuild.
  usize capacity() const noexcept { return items_ + growth_left_; }
  // Bytes of the block (0 when nothing is allocated).
  usize allocation_size() const noexcept {
    if (is_empty_singleton()) return 0;
    return hash_map_internal::allocated_layout<T>(buckets()).size;
  }

  T* bucket(usize i) const noexcept { return reinterpret_cast<T*>(ctrl_) - i - 1; }
  usize index_of(const T* slot) const noexcept { return static_cast<usize>(reinterpret_cast<const T*>(ctrl_) - slot) - 1; }

  // The element with this hash for which `eq` holds, or null.
  template <class Eq>
  VREL_INLINE T* find(u64 hash, Eq&& eq) const {
    const u8 tag = hash_map_internal::h2(hash);
    const usize mask = bucket_mask_;
    usize pos = static_cast<usize>(hash) & mask;
    for (usize stride = 0;;) {
      const Group g = Group::load(ctrl_ + pos);
      for (BitMask m = g.match_byte(tag); m.any(); m.remove_lowest()) {
        T* slot = bucket((pos + m.lowest()) & mask);
        if (VREL_LIKELY(eq(*static_cast<const T*>(slot)))) return slot;
      }
      if (VREL_LIKELY(g.match_empty().any())) return nullptr;
      stride += WIDTH;
      pos = (pos + stride) & mask;
    }
  }

  // As `find`; when nothing matches, `insert_slot` is where an element with this hash would
  // go (the first EMPTY or DELETED bucket of the probe), for `insert_in_slot`. One probe
  // serves both.
  template <class Eq>
  VREL_INLINE T* find_or_find_insert_slot(u64 hash, Eq&& eq, usize& insert_slot) const {
    const u8 tag = hash_map_internal::h2(hash);
    const usize mask = bucket_mask_;
    usize pos = static_cast<usize>(hash) & mask;
    bool have_slot = false;
    for (usize stride = 0;;) {
      const Group g = Group::load(ctrl_ + pos);
      for (BitMask m = g.match_byte(tag); m.any(); m.remove_lowest()) {
        T* slot = bucket((pos + m.lowest()) & mask);
        if (VREL_LIKELY(eq(*static_cast<const T*>(slot)))) return slot;
      }
      if (!have_slot) {
        const BitMask free = g.match_empty_or_deleted();
        if (free.any()) {
          insert_slot = fix_insert_slot((pos + free.lowest()) & mask);
          have_slot = true;
        }
      }
      if (VREL_LIKELY(g.match_empty().any())) return nullptr;
      stride += WIDTH;
      pos = (pos + stride) & mask;
    }
  }

  // Takes `slot` (found for this hash, with the table unchanged since) for a new element,
  // counted as occupied at once: the caller constructs the element there right away (with a
  // constructor that cannot throw). When the slot is EMPTY and the table has no room left,
  // rebuilds it first (hashing the elements with `rehash(const T&) -> u64`) and takes the
  // new table's slot for the hash.
  template <class H>
  VREL_INLINE T* insert_in_slot(u64 hash, usize slot, H&& rehash) {
    u8 old = ctrl_[slot];
    if (VREL_UNLIKELY(growth_left_ == 0 && hash_map_internal::special_is_empty(old))) {
      (void)reserve_rehash(1, rehash, Fallibility::Infallible, Location{});
      slot = find_insert_slot(hash);
      old = ctrl_[slot];
    }
    growth_left_ -= static_cast<usize>(hash_map_internal::special_is_empty(old));
    set_ctrl(slot, hash_map_internal::h2(hash));
    ++items_;
    return bucket(slot);
  }

  // A slot for a new element with this hash, as `insert_in_slot`.
  template <class H>
  VREL_INLINE T* prepare_insert(u64 hash, H&& rehash) {
    return insert_in_slot(hash, find_insert_slot(hash), rehash);
  }

  // Removes the element at `slot` from the table without destroying it (the caller has
  // relocated it away, or does so at once).
  void erase_no_drop(T* slot) noexcept {
    const usize i = index_of(slot);
    const usize before = (i - WIDTH) & bucket_mask_;
    const BitMask empty_before = Group::load(ctrl_ + before).match_empty();
    const BitMask empty_after = Group::load(ctrl_ + i).match_empty();
    // A probe passes bucket i only inside a run of GROUP_WIDTH non-empty bytes around it; if
    // the run is shorter, no probe ever went past i and it may become EMPTY again.
    u8 c;
    if (empty_before.leading_zeros() + empty_after.trailing_zeros() >= WIDTH) {
      c = hash_map_internal::DELETED;
    } else {
      c = hash_map_internal::EMPTY;
      ++growth_left_;
    }
    set_ctrl(i, c);
    --items_;
  }
  // Removes and destroys the element at `slot`.
  void erase(T* slot) noexcept(NOTHROW_DROP) {
    erase_no_drop(slot);
    slot->~T();
  }

  template <class H>
  VREL_INLINE void reserve(usize additional, H&& rehash, Location loc = {}) {
    if (VREL_UNLIKELY(additional > growth_left_)) (void)reserve_rehash(additional, rehash, Fallibility::Infallible, loc);
  }
  template <class H>
  Result<Unit, TryReserveError> try_reserve(usize additional, H&& rehash) {
    if (additional > growth_left_) return reserve_rehash(additional, rehash, Fallibility::Fallible, Location{});
    return Ok();
  }

  // Shrinks to the fewest buckets that hold max(len(), min_size) elements (nothing allocated
  // for none).
  template <class H>
  void shrink_to(usize min_size, H&& rehash) {
    if (min_size < items_) min_size = items_;
    if (min_size == 0) {
      RawTable old(static_cast<RawTable&&>(*this));
      return;
    }
    const usize want = hash_map_internal::capacity_to_buckets(min_size);
    if (want == 0 || want >= buckets()) return;
    (void)resize(min_size, rehash, Fallibility::Infallible, Location{});
  }

  // Destroys every element and keeps the allocation.
  void clear() noexcept(NOTHROW_DROP) {
    if (items_ == 0) return;
    struct Reset {
      RawTable* t;
      ~Reset() { t->clear_no_drop(); }
    } reset{this};
    drop_elements();
  }
  // Marks every bucket EMPTY, forgetting the elements (the caller has destroyed or moved them).
  void clear_no_drop() noexcept {
    if (!is_empty_singleton()) std::memset(ctrl_, hash_map_internal::EMPTY, buckets() + WIDTH);
    items_ = 0;
    growth_left_ = hash_map_internal::bucket_mask_to_capacity(bucket_mask_);
  }

  RawIter<T> raw_iter() const noexcept { return RawIter<T>(ctrl_, items_); }

  // For tests: the control byte of bucket i.
  u8 ctrl(usize i) const noexcept { return ctrl_[i]; }
  usize growth_left() const noexcept { return growth_left_; }

 private:
  bool is_empty_singleton() const noexcept { return bucket_mask_ == 0; }

  void set_ctrl(usize i, u8 c) noexcept {
    ctrl_[i] = c;
    // The repeated group: for i < GROUP_WIDTH the byte at buckets + i (at GROUP_WIDTH + i in a
    // table smaller than a group), for any other i the byte itself once more.
    ctrl_[((i - WIDTH) & bucket_mask_) + WIDTH] = c;
  }

  // The first EMPTY or DELETED bucket on the hash's probe sequence.
  VREL_INLINE usize find_insert_slot(u64 hash) const noexcept {
    const usize mask = bucket_mask_;
    usize pos = static_cast<usize>(hash) & mask;
    for (usize stride = 0;;) {
      const BitMask m = Group::load(ctrl_ + pos).match_empty_or_deleted();
      if (VREL_LIKELY(m.any())) return fix_insert_slot((pos + m.lowest()) & mask);
      stride += WIDTH;
      pos = (pos + stride) & mask;
    }
  }
  // In a table smaller than a group the bytes past the last bucket are EMPTY, and the bucket
  // they stand for may be taken: then the first free bucket of the table is in the first group.
  VREL_INLINE usize fix_insert_slot(usize i) const noexcept {
    if (VREL_UNLIKELY(hash_map_internal::is_full(ctrl_[i])))
      return Group::load_aligned(ctrl_).match_empty_or_deleted().lowest();
    return i;
  }

  void drop_elements() noexcept(NOTHROW_DROP) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      RawIter<T> it = raw_iter();
      // If one destructor panics, the guard destroys the rest while the panic unwinds.
      struct Rest {
        RawIter<T>* it;
        ~Rest() noexcept(NOTHROW_DROP) { drop_rest(*it); }
      } rest{&it};
      drop_rest(it);
    }
  }
  static void drop_rest(RawIter<T>& it) noexcept(NOTHROW_DROP) {
    while (T* p = it.next()) p->~T();
  }

  void forget() noexcept {
    ctrl_ = hash_map_internal::empty_ctrl();
    bucket_mask_ = 0;
    growth_left_ = 0;
    items_ = 0;
  }
  void take(RawTable& o) noexcept {
    ctrl_ = o.ctrl_;
    bucket_mask_ = o.bucket_mask_;
    growth_left_ = o.growth_left_;
    items_ = o.items_;
    o.forget();
  }

  // Releases the block, ignoring whatever it holds.
  void free_buckets() noexcept {
    if (is_empty_singleton()) return;
    const hash_map_internal::BlockLayout l = hash_map_internal::allocated_layout<T>(buckets());
    alloc::Global::deallocate(ctrl_ - l.ctrl_offset, alloc::Layout::from_size_align_unchecked(l.size, l.align));
  }

  // Gives this empty, unallocated table a block of `buckets` buckets, all EMPTY.
  Result<Unit, TryReserveError> allocate_buckets(usize buckets, Fallibility f, const Location& loc) {
    hash_map_internal::BlockLayout l;
    if (!hash_map_internal::block_layout<T>(buckets, l))
      return Err(hash_map_internal::report(f, TryReserveError::capacity_overflow(), loc));
    const alloc::Layout layout = alloc::Layout::from_size_align_unchecked(l.size, l.align);
    auto block = alloc::Global::allocate(layout);
    if (block.is_err()) return Err(hash_map_internal::report(f, TryReserveError::alloc_error(layout), loc));
    ctrl_ = block.unwrap_unchecked() + l.ctrl_offset;
    bucket_mask_ = buckets - 1;
    std::memset(ctrl_, hash_map_internal::EMPTY, buckets + WIDTH);
    growth_left_ = hash_map_internal::bucket_mask_to_capacity(bucket_mask_);
    items_ = 0;
    return Ok();
  }
  Result<Unit, TryReserveError> allocate(usize capacity, Fallibility f, const Location& loc) {
    const usize buckets = hash_map_internal::capacity_to_buckets(capacity);
    if (buckets == 0) return Err(hash_map_internal::report(f, TryReserveError::capacity_overflow(), loc));
    return allocate_buckets(buckets, f, loc);
  }

  // Room for `additional` more elements: a rebuild at the same size when that frees enough
  // (reclaiming tombstones), else at the size the new count needs and at least one more
  // bucket's worth than now (so the table at least doubles).
  template <class H>
  VREL_NOINLINE Result<Unit, TryReserveError> reserve_rehash(usize additional, H& rehash, Fallibility f,
                                                            const Location& loc) {
    usize new_items;
    if (__builtin_add_overflow(items_, additional, &new_items))
      return Err(hash_map_internal::report(f, TryReserveError::capacity_overflow(), loc));
    const usize full_capacity = hash_map_internal::bucket_mask_to_capacity(bucket_mask_);
    if (new_items <= full_capacity / 2) return resize(full_capacity, rehash, f, loc);
    return resize(new_items > full_capacity + 1 ? new_items : full_capacity + 1, rehash, f, loc);
  }

  // Rebuilds into a new block for `capacity` elements.
  template <class H>
  VREL_NOINLINE Result<Unit, TryReserveError> resize(usize capacity, H& rehash, Fallibility f, const Location& loc) {
    RawTable fresh;
    {
      auto r = fresh.allocate(capacity, f, loc);
      if (r.is_err()) return r;
    }
    // Until the end, `fresh` holds no element of its own: if anything below panics it only
    // releases its block.
    struct Discard {
      RawTable* t;
      ~Discard() {
        t->free_buckets();
        t->forget();
      }
    } discard{&fresh};
    const usize n = items_;
    if constexpr (TRIVIALLY_RELOCATABLE<T>) {
      // Byte copies; the originals stay where they are until every hash has been computed.
      RawIter<T> it = raw_iter();
      while (T* src = it.next()) {
        const u64 h = rehash(*static_cast<const T*>(src));
        const usize i = fresh.find_insert_slot(h);
        fresh.set_ctrl(i, hash_map_internal::h2(h));
        std::memcpy(static_cast<void*>(fresh.bucket(i)), static_cast<const void*>(src), sizeof(T));
      }
    } else {
      // Every hash first (the caller's code, which may panic), then the moves (which cannot).
      const alloc::Layout hl = alloc::Layout::from_size_align_unchecked(n * sizeof(u64), alignof(u64));
      auto block = alloc::Global::allocate(hl);
      if (block.is_err()) return Err(hash_map_internal::report(f, TryReserveError::alloc_error(hl), loc));
      struct Hashes {
        u64* p;
        alloc::Layout l;
        ~Hashes() { alloc::Global::deallocate(p, l); }
      } hashes{reinterpret_cast<u64*>(block.unwrap_unchecked()), hl};
      {
        RawIter<T> it = raw_iter();
        usize k = 0;
        while (T* src = it.next()) hashes.p[k++] = rehash(*static_cast<const T*>(src));
      }
      RawIter<T> it = raw_iter();
      usize k = 0;
      while (T* src = it.next()) {
        const u64 h = hashes.p[k++];
        const usize i = fresh.find_insert_slot(h);
        fresh.set_ctrl(i, hash_map_internal::h2(h));
        sort_internal::relocate(fresh.bucket(i), src);
      }
    }
    // Commit: the elements now live in the new block; the old one is released as raw memory.
    fresh.items_ = n;
    fresh.growth_left_ -= n;
    free_buckets();
    take(fresh);
    return Ok();
  }

  u8* ctrl_;
  usize bucket_mask_;  // buckets - 1; 0 only for the shared empty group
  usize growth_left_;  // elements that may still go into EMPTY buckets before a rebuild
  usize items_;
};

}  // namespace vrel::collections
