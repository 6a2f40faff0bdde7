// `Arc<T>`: a shared, immutable value on the heap with an atomic reference count, and `Weak<T>`,
// a non-owning handle that can be upgraded while the value lives.
//
//   vrel::Arc<Config> a = vrel::Arc<Config>::make(load());
//   vrel::Arc<Config> b = a;   // one more owner;  the value is destroyed with the last owner
//
// One block holds the counts and the value: { strong, weak, value }, the value at the first
// offset past the two count words that suits its alignment. `strong` counts the `Arc`s;
// `weak` counts the `Weak`s plus one held jointly by all `Arc`s, so the block is released when
// `weak` reaches 0, which happens only after the value was destroyed. Copies share (`clone()`,
// or the copy constructor); moves transfer and leave the source empty (null: it may then only
// be assigned or destroyed). Counting uses relaxed increments and release decrements with an
// acquire before destruction, so the last owner sees every other owner's writes. A count
// pushed beyond isize::MAX (leaked clones) aborts the process.
#pragma once

#include "vrel/alloc/alloc.h"
#include "vrel/core/alloc/layout.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"

#include <atomic>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace vrel {

template <class T>
class Weak;

namespace arc_internal {
inline constexpr usize MAX_REFCOUNT = static_cast<usize>(std::numeric_limits<isize>::max());

// The block: the counts at offset 0, the value at `VALUE_OFFSET<T>`.
struct Counts {
  std::atomic<usize> strong;
  std::atomic<usize> weak;
};
template <class T>
inline constexpr usize VALUE_OFFSET = (sizeof(Counts) + alignof(T) - 1) & ~(alignof(T) - 1);
template <class T>
inline constexpr alloc::Layout BLOCK =
    alloc::Layout::from_size_align_unchecked(VALUE_OFFSET<T> + sizeof(T),
                                             alignof(T) > alignof(Counts) ? alignof(T) : alignof(Counts));
template <class T>
T* value_of(Counts* c) noexcept {
  return std::launder(reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(c) + VALUE_OFFSET<T>));
}

// Counting past isize::MAX means clones were leaked by the billion; the count must never wrap.
[[noreturn]] inline void refcount_overflow() noexcept { __builtin_trap(); }
}  // namespace arc_internal

template <class T>
class Arc {
 public:
  using element_type = T;
  using trivially_relocatable = void;

  template <class... A>
  static Arc make(A&&... args) {
    constexpr alloc::Layout layout = arc_internal::BLOCK<T>;
    void* p = alloc::alloc(layout);
    if (VREL_UNLIKELY(p == nullptr)) alloc::handle_alloc_error(layout);
    struct Guard {
      void* p;
      ~Guard() {
        if (p) alloc::dealloc(p, arc_internal::BLOCK<T>);  // only when the constructor panicked
      }
    } g{p};
    ::new (static_cast<unsigned char*>(p) + arc_internal::VALUE_OFFSET<T>) T(std::forward<A>(args)...);
    g.p = nullptr;
    auto* c = ::new (p) arc_internal::Counts{{1}, {1}};
    return Arc(c);
  }

  Arc(const Arc& o) noexcept : inner_(o.inner_) { acquire(); }
  Arc(Arc&& o) noexcept : inner_(std::exchange(o.inner_, nullptr)) {}
  Arc& operator=(const Arc& o) noexcept {
    if (inner_ != o.inner_) {
      Arc tmp(o);
      std::swap(inner_, tmp.inner_);
    }
    return *this;
  }
  Arc& operator=(Arc&& o) noexcept {
    if (this != &o) {
      release();
      inner_ = std::exchange(o.inner_, nullptr);
    }
    return *this;
  }
  ~Arc() { release(); }

  Arc clone() const noexcept { return Arc(*this); }

  const T& operator*() const noexcept { return *value(); }
  const T* operator->() const noexcept { return value(); }
  const T* get() const noexcept { return value(); }

  static usize strong_count(const Arc& a) noexcept { return a.inner_->strong.load(std::memory_order_acquire); }
  static usize weak_count(const Arc& a) noexcept {
    usize w = a.inner_->weak.load(std::memory_order_acquire);
    return w - 1;
  }
  static bool ptr_eq(const Arc& a, const Arc& b) noexcept { return a.inner_ == b.inner_; }
  // The value for writing, when this is the only owner and no `Weak` exists.
  static T* get_mut(Arc& a) noexcept {
    if (a.inner_->strong.load(std::memory_order_acquire) == 1 && a.inner_->weak.load(std::memory_order_acquire) == 1)
      return a.value();
    return nullptr;
  }
  static Weak<T> downgrade(const Arc& a) noexcept;
  // The value, when `a` is its only owner (`a` is then empty); otherwise nothing, and `a`
  // keeps its share.
  static Option<T> try_unwrap(Arc&& a) {
    usize one = 1;
    if (!a.inner_->strong.compare_exchange_strong(one, 0, std::memory_order_acquire, std::memory_order_relaxed))
      return None;
    auto* inner = std::exchange(a.inner_, nullptr);
    T* v = arc_internal::value_of<T>(inner);
    Option<T> out(std::move(*v));
    v->~T();
    drop_weak(inner);
    return out;
  }

  // Gives up this owner's share: the pointer to the value, for `from_raw`.
  const T* into_raw() noexcept { return arc_internal::value_of<T>(std::exchange(inner_, nullptr)); }
  static Arc from_raw(const T* value) noexcept {
    auto* base = const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(value)) - arc_internal::VALUE_OFFSET<T>;
    return Arc(std::launder(reinterpret_cast<arc_internal::Counts*>(base)));
  }

 private:
  friend class Weak<T>;
  explicit Arc(arc_internal::Counts* i) noexcept : inner_(i) {}
  T* value() const noexcept { return arc_internal::value_of<T>(inner_); }
  void acquire() noexcept {
    if (inner_ != nullptr && VREL_UNLIKELY(inner_->strong.fetch_add(1, std::memory_order_relaxed) > arc_internal::MAX_REFCOUNT))
      arc_internal::refcount_overflow();
  }
  void release() noexcept {
    if (inner_ == nullptr) return;
    auto* inner = std::exchange(inner_, nullptr);
    if (inner->strong.fetch_sub(1, std::memory_order_release) != 1) return;
    // Acquire the other owners' releases before destroying. (An acquire load of the count does
    // what a fence would, and thread sanitizers understand it.)
    (void)inner->strong.load(std::memory_order_acquire);
    arc_internal::value_of<T>(inner)->~T();
    drop_weak(inner);
  }
  static void drop_weak(arc_internal::Counts* inner) noexcept {
    if (inner->weak.fetch_sub(1, std::memory_order_release) != 1) return;
    (void)inner->weak.load(std::memory_order_acquire);
    inner->~Counts();
    alloc::dealloc(inner, arc_internal::BLOCK<T>);
  }

  arc_internal::Counts* inner_;
};

static_assert(sizeof(Arc<int>) == sizeof(void*));

template <class T>
class Weak {
 public:
  using trivially_relocatable = void;

  Weak(const Weak& o) noexcept : inner_(o.inner_) {
    if (inner_ != nullptr && VREL_UNLIKELY(inner_->weak.fetch_add(1, std::memory_order_relaxed) > arc_internal::MAX_REFCOUNT))
      arc_internal::refcount_overflow();
  }
  Weak(Weak&& o) noexcept : inner_(std::exchange(o.inner_, nullptr)) {}
  Weak& operator=(Weak o) noexcept {
    std::swap(inner_, o.inner_);
    return *this;
  }
  ~Weak() {
    if (inner_ != nullptr) Arc<T>::drop_weak(inner_);
  }

  // A new owner, while the value still lives.
  Option<Arc<T>> upgrade() const noexcept {
    if (inner_ == nullptr) return None;
    usize n = inner_->strong.load(std::memory_order_relaxed);
    do {
      if (n == 0) return None;
      if (n > arc_internal::MAX_REFCOUNT) arc_internal::refcount_overflow();
    } while (!inner_->strong.compare_exchange_weak(n, n + 1, std::memory_order_acquire, std::memory_order_relaxed));
    return Arc<T>(inner_);
  }
  usize strong_count() const noexcept { return inner_ ? inner_->strong.load(std::memory_order_acquire) : 0; }

 private:
  friend class Arc<T>;
  explicit Weak(arc_internal::Counts* i) noexcept : inner_(i) {}
  arc_internal::Counts* inner_;
};

template <class T>
Weak<T> Arc<T>::downgrade(const Arc& a) noexcept {
  if (VREL_UNLIKELY(a.inner_->weak.fetch_add(1, std::memory_order_relaxed) > arc_internal::MAX_REFCOUNT))
    arc_internal::refcount_overflow();
  return Weak<T>(a.inner_);
}

// An `Arc` formats as its value.
template <class T>
  requires fmt::Implements<fmt::Display, T>
struct fmt::Display<Arc<T>> {
  static auto fmt(const Arc<T>& a, auto& f) { return fmt::Display<T>::fmt(*a, f); }
};
template <class T>
  requires fmt::Implements<fmt::Debug, T>
struct fmt::Debug<Arc<T>> {
  static auto fmt(const Arc<T>& a, auto& f) { return fmt::Debug<T>::fmt(*a, f); }
};

}  // namespace vrel
