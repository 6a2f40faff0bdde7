// Owned heap values: `Box<T>` (one value of a known type), `BoxDyn<Table>` (a value known only
// through its interface table) and `BoxStr` (owned, exact-size UTF-8 text).
//
//   vrel::Box<Node> n = vrel::Box<Node>::make(1, 2);   n->next;   // released at scope end
//   vrel::BoxAny a = vrel::BoxAny::from(vrel::Box<int>::make(7));  a.downcast_ref<int>();
//
// A `Box` owns its value and its block (a `Box<T>` always holds exactly a `T`: values of
// other types behind a common interface go in a `BoxDyn`); moving a `Box` moves the pointer and leaves the source
// empty (null: it may then only be assigned or destroyed). Copying clones the value into a new
// block (`clone()`, or the copy constructor when `T` is copyable). An interface box is a data
// pointer and a table whose first three entries are drop, size and alignment (the layout
// compiled callers emit, as `AnyTable`); releasing it runs the table's drop and then returns
// the block with the table's size and alignment, making no call when the size is 0. A
// `BoxStr` of length 0 holds no block (its pointer is the dangling address 1). Allocation
// failure ends the process (`handle_alloc_error`).
#pragma once

#include "vrel/alloc/alloc.h"
#include "vrel/core/alloc/layout.h"
#include "vrel/core/any.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/hash/hash.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

#include <new>
#include <type_traits>
#include <utility>

namespace vrel {

namespace boxed_internal {
// A block for `layout` (size > 0), or the end of the process.
inline u8* allocate_or_die(alloc::Layout layout) noexcept {
  u8* p = alloc::alloc(layout);
  if (VREL_UNLIKELY(p == nullptr)) alloc::handle_alloc_error(layout);
  return p;
}
}  // namespace boxed_internal

template <class T>
class Box {
  static_assert(!std::is_array_v<T> && !std::is_reference_v<T>, "Box<T> holds one object");

 public:
  using element_type = T;
  using trivially_relocatable = void;

  // A new block holding `T(args...)`.
  template <class... A>
  static Box make(A&&... args) {
    u8* p = boxed_internal::allocate_or_die(alloc::Layout::of<T>());
    struct Guard {
      u8* p;
      ~Guard() {
        // (Only when the constructor panicked.)
        if (p) alloc::dealloc(p, alloc::Layout::of<T>());
      }
    } g{p};
    T* obj = ::new (static_cast<void*>(p)) T(std::forward<A>(args)...);
    g.p = nullptr;
    return Box(obj);
  }
  // Takes over a value allocated by the global allocator with `Layout::of<T>()`.
  static Box from_raw(T* p) noexcept { return Box(p); }
  // Gives up ownership; the caller releases the value (for example with `from_raw`).
  T* into_raw() noexcept { return std::exchange(ptr_, nullptr); }
  // Gives up ownership for the rest of the program.
  T& leak() noexcept { return *into_raw(); }

  Box(Box&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
  Box& operator=(Box&& o) noexcept {
    if (this != &o) {
      release();
      ptr_ = std::exchange(o.ptr_, nullptr);
    }
    return *this;
  }
  Box(const Box& o)
    requires std::is_copy_constructible_v<T>
      : Box(o.clone()) {}
  Box& operator=(const Box& o)
    requires std::is_copy_assignable_v<T>
  {
    if (this != &o) **this = *o;
    return *this;
  }
  ~Box() { release(); }

  Box clone() const
    requires std::is_copy_constructible_v<T>
  {
    return make(*ptr_);
  }

  T& operator*() const noexcept { return *ptr_; }
  T* operator->() const noexcept { return ptr_; }
  T* get() const noexcept { return ptr_; }
  // Moves the value out and releases the block.
  T into_inner() && {
    T out(std::move(*ptr_));
    release();
    return out;
  }

 private:
  explicit Box(T* p) noexcept : ptr_(p) {}
  void release() noexcept {
    if (ptr_ != nullptr) {
      ptr_->~T();
      alloc::dealloc(ptr_, alloc::Layout::of<T>());
      ptr_ = nullptr;
    }
  }

  T* ptr_;
};

static_assert(sizeof(Box<int>) == sizeof(void*));

// An owned value of a type known only through its interface table `Table`, whose first three
// members are `void (*drop)(void*)`, `usize size` and `usize align`.
template <class Table>
class BoxDyn {
 public:
  using trivially_relocatable = void;

  // Takes over `data`, allocated by the global allocator with the table's size and alignment
  // (or, for size 0, any non-null address).
  static BoxDyn from_raw(void* data, const Table* table) noexcept { return BoxDyn(data, table); }
  // The value of a typed box under `table` (by default the table the library builds for `T`).
  template <class T>
  static BoxDyn from(Box<T>&& b, const Table* table) noexcept {
    return BoxDyn(b.into_raw(), table);
  }
  template <class T>
    requires std::is_same_v<Table, AnyTable>
  static BoxDyn from(Box<T>&& b) noexcept {
    return BoxDyn(b.into_raw(), any_table<T>());
  }
  template <class T>
  static BoxDyn make(T value)
    requires std::is_same_v<Table, AnyTable>
  {
    return from(Box<T>::make(std::move(value)));
  }

  BoxDyn(BoxDyn&& o) noexcept : data_(std::exchange(o.data_, nullptr)), table_(o.table_) {}
  BoxDyn& operator=(BoxDyn&& o) noexcept {
    if (this != &o) {
      release();
      data_ = std::exchange(o.data_, nullptr);
      table_ = o.table_;
    }
    return *this;
  }
  BoxDyn(const BoxDyn&) = delete;
  BoxDyn& operator=(const BoxDyn&) = delete;
  ~BoxDyn() { release(); }

  void* data() const noexcept { return data_; }
  const Table* table() const noexcept { return table_; }
  // Gives up ownership: (data, table).
  struct Raw {
    void* data;
    const Table* table;
  };
  Raw into_raw() noexcept { return Raw{std::exchange(data_, nullptr), table_}; }

  // For "any" boxes: the value if it is a `T`.
  template <class T>
    requires std::is_same_v<Table, AnyTable>
  T* downcast_ref() const noexcept {
    return AnyRef{data_, table_}.is<T>() ? static_cast<T*>(data_) : nullptr;
  }
  bool is_some() const noexcept { return data_ != nullptr; }

 private:
  BoxDyn(void* d, const Table* t) noexcept : data_(d), table_(t) {}
  void release() noexcept {
    if (data_ == nullptr) return;
    table_->drop(data_);
    if (table_->size != 0) __vrel_dealloc(data_, table_->size, table_->align);
    data_ = nullptr;
  }

  void* data_;
  const Table* table_;
};

using BoxAny = BoxDyn<AnyTable>;

// Owned UTF-8 text of exactly its length.
class VREL_API BoxStr {
 public:
  using trivially_relocatable = void;

  // Empty: the dangling pointer 1, no block.
  BoxStr() noexcept : ptr_(reinterpret_cast<u8*>(1)), len_(0) {}
  // A copy of `s` in an exact-size block.
  static BoxStr from(Str s);
  // Takes over `len` bytes of UTF-8 in a block of exactly `len` bytes, alignment 1 (or the
  // dangling pointer with length 0).
  static BoxStr from_raw_parts(u8* ptr, usize len) noexcept { return BoxStr(ptr, len); }
  struct Raw {
    u8* ptr;
    usize len;
  };
  Raw into_raw() noexcept {
    Raw r{ptr_, len_};
    ptr_ = reinterpret_cast<u8*>(1);
    len_ = 0;
    return r;
  }

  BoxStr(BoxStr&& o) noexcept : ptr_(o.ptr_), len_(o.len_) {
    o.ptr_ = reinterpret_cast<u8*>(1);
    o.len_ = 0;
  }
  BoxStr& operator=(BoxStr&& o) noexcept {
    if (this != &o) {
      release();
      ptr_ = std::exchange(o.ptr_, reinterpret_cast<u8*>(1));
      len_ = std::exchange(o.len_, 0);
    }
    return *this;
  }
  BoxStr(const BoxStr& o) : BoxStr(from(o.as_str())) {}
  BoxStr& operator=(const BoxStr& o) {
    if (this != &o) *this = from(o.as_str());
    return *this;
  }
  ~BoxStr() { release(); }

  BoxStr clone() const { return from(as_str()); }
  Str as_str() const noexcept { return Str::from_utf8_unchecked(ptr_, len_); }
  operator Str() const noexcept { return as_str(); }
  usize len() const noexcept { return len_; }
  bool is_empty() const noexcept { return len_ == 0; }
  const u8* as_ptr() const noexcept { return ptr_; }

  bool operator==(const BoxStr& o) const noexcept { return as_str() == o.as_str(); }
  bool operator==(Str o) const noexcept { return as_str() == o; }

 private:
  BoxStr(u8* p, usize n) noexcept : ptr_(p), len_(n) {}
  void release() noexcept {
    if (len_ != 0) alloc::dealloc(ptr_, alloc::Layout::from_size_align_unchecked(len_, 1));
  }

  u8* ptr_;
  usize len_;
};

static_assert(sizeof(BoxStr) == 16);

template <>
struct fmt::Display<BoxStr> {
  static fmt::Result fmt(const BoxStr& s, fmt::Formatter& f) { return fmt::Display<Str>::fmt(s.as_str(), f); }
};
template <>
struct fmt::Debug<BoxStr> {
  static fmt::Result fmt(const BoxStr& s, fmt::Formatter& f) { return fmt::Debug<Str>::fmt(s.as_str(), f); }
};
// A box formats as its value.
template <class T>
  requires fmt::Implements<fmt::Display, T>
struct fmt::Display<Box<T>> {
  static auto fmt(const Box<T>& b, auto& f) { return fmt::Display<T>::fmt(*b, f); }
};
template <class T>
  requires fmt::Implements<fmt::Debug, T>
struct fmt::Debug<Box<T>> {
  static auto fmt(const Box<T>& b, auto& f) { return fmt::Debug<T>::fmt(*b, f); }
};

// A box hashes as its value (and a boxed key is looked up by the value); a boxed text as text.
template <class T>
struct hash::Hash<Box<T>> {
  template <class H>
  VREL_INLINE static void hash(const Box<T>& b, H& h) {
    hash::Hash<T>::hash(*b, h);
  }
};
template <class T>
struct hash::Borrow<Box<T>> {
  using Type = T;
  static const T& borrow(const Box<T>& b) noexcept { return *b; }
};
template <>
struct hash::Hash<BoxStr> {
  template <class H>
  VREL_INLINE static void hash(const BoxStr& s, H& h) {
    hash::Hash<Str>::hash(s.as_str(), h);
  }
};
template <>
struct hash::Borrow<BoxStr> {
  using Type = Str;
  static Str borrow(const BoxStr& s) noexcept { return s.as_str(); }
};

}  // namespace vrel
