// `RefCell<T>`: a value reached through a shared reference, with its borrows checked while the
// program runs: any number of shared borrows (`Ref`) at a time, or exactly one exclusive
// borrow (`RefMut`).
//
//   const vrel::cell::RefCell<vrel::Vec<int>> log;
//   log.borrow_mut()->push(1);   { auto a = log.borrow(), b = log.borrow(); }   // two readers
//
// `borrow` panics with "already mutably borrowed" while an exclusive borrow is alive;
// `borrow_mut` panics with "already borrowed" while any borrow is alive. The `try_` forms
// return `BorrowError` / `BorrowMutError` (whose display is that same text) instead. A borrow
// ends when its guard is released. `replace`, `replace_with`, `swap` and `take` borrow
// exclusively for their duration and panic the same way. The `Debug` form shows the value, or
// "<borrowed>" in its place while it is borrowed exclusively. Not synchronized: a `RefCell`
// belongs to one thread at a time (shared between threads, it needs a lock around it, and a
// reentrant lock is exactly where the borrow check catches a second use by the same thread).
// No heap.
#pragma once

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

#include <limits>
#include <type_traits>
#include <utility>

namespace vrel::cell {

// The borrow flag: 0 unused; n > 0: n shared borrows alive; -1: the exclusive borrow alive.
using BorrowFlag = isize;
inline constexpr BorrowFlag UNUSED = 0;
inline constexpr BorrowFlag WRITING = -1;

namespace cell_internal {
[[noreturn]] VREL_COLD VREL_API void already_borrowed(const Location& loc);
[[noreturn]] VREL_COLD VREL_API void already_mutably_borrowed(const Location& loc);
[[noreturn]] VREL_COLD VREL_API void too_many_borrows(const Location& loc);
}  // namespace cell_internal

// `try_borrow` met an exclusive borrow. Display: "already mutably borrowed".
struct BorrowError {
  bool operator==(const BorrowError&) const = default;
};
// `try_borrow_mut` met a borrow. Display: "already borrowed".
struct BorrowMutError {
  bool operator==(const BorrowMutError&) const = default;
};

// What `Debug` shows in place of a value that is borrowed exclusively: "<borrowed>".
struct BorrowedPlaceholder {};

template <class T>
class RefCell;
template <class T>
class RefMut;

// A shared borrow: read access until released. Several may be alive together.
template <class T>
class [[nodiscard]] Ref {
 public:
  Ref(Ref&& o) noexcept : value_(o.value_), flag_(std::exchange(o.flag_, nullptr)) {}
  Ref& operator=(Ref&&) = delete;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (flag_ != nullptr) --*flag_;
  }

  const T& operator*() const noexcept { return *value_; }
  const T* operator->() const noexcept { return value_; }

  // One more shared borrow of the same value.
  static Ref clone(const Ref& r, Location loc = {}) {
    add_shared(*r.flag_, loc);
    return Ref(r.value_, r.flag_);
  }
  // A borrow of a part of the value (`f` maps a reference to the value to one into it); the
  // borrow of the whole stays alive as long as the part's.
  template <class F>
  static auto map(Ref r, F&& f) {
    using U = std::remove_reference_t<std::invoke_result_t<F&, const T&>>;
    const U& part = f(*r.value_);
    return Ref<std::remove_const_t<U>>(&part, std::exchange(r.flag_, nullptr));
  }

 private:
  template <class>
  friend class RefCell;
  template <class>
  friend class Ref;

  Ref(const T* value, BorrowFlag* flag) noexcept : value_(value), flag_(flag) {}
  static void add_shared(BorrowFlag& flag, const Location& loc) {
    if (VREL_UNLIKELY(flag == std::numeric_limits<BorrowFlag>::max())) cell_internal::too_many_borrows(loc);
    ++flag;
  }

  const T* value_;
  BorrowFlag* flag_;
};

// The exclusive borrow: read and write access until released.
template <class T>
class [[nodiscard]] RefMut {
 public:
  RefMut(RefMut&& o) noexcept : value_(o.value_), flag_(std::exchange(o.flag_, nullptr)) {}
  RefMut& operator=(RefMut&&) = delete;
  RefMut(const RefMut&) = delete;
  RefMut& operator=(const RefMut&) = delete;
  ~RefMut() {
    if (flag_ != nullptr) *flag_ = UNUSED;
  }

  T& operator*() const noexcept { return *value_; }
  T* operator->() const noexcept { return value_; }

  // The exclusive borrow narrowed to a part of the value.
  template <class F>
  static auto map(RefMut r, F&& f) {
    using U = std::remove_reference_t<std::invoke_result_t<F&, T&>>;
    U& part = f(*r.value_);
    return RefMut<U>(&part, std::exchange(r.flag_, nullptr));
  }

 private:
  template <class>
  friend class RefCell;
  template <class>
  friend class RefMut;

  RefMut(T* value, BorrowFlag* flag) noexcept : value_(value), flag_(flag) {}

  T* value_;
  BorrowFlag* flag_;
};

template <class T>
class RefCell {
  static_assert(!std::is_reference_v<T> && !std::is_const_v<T>, "RefCell holds a mutable value");

 public:
  constexpr RefCell()
    requires std::is_default_constructible_v<T>
      : flag_(UNUSED), value_() {}
  constexpr explicit RefCell(T value) noexcept(std::is_nothrow_move_constructible_v<T>)
      : flag_(UNUSED), value_(std::move(value)) {}
  template <class... A>
  constexpr explicit RefCell(std::in_place_t, A&&... args) : flag_(UNUSED), value_(std::forward<A>(args)...) {}

  // Copies the value under a shared borrow (panics while it is borrowed exclusively).
  RefCell(const RefCell& o)
    requires std::is_copy_constructible_v<T>
      : flag_(UNUSED), value_(*o.borrow()) {}
  RefCell& operator=(const RefCell& o)
    requires std::is_copy_constructible_v<T>
  {
    (void)replace(T(*o.borrow()));
    return *this;
  }
  // Moving needs exclusive access to both, which no borrow can have.
  RefCell(RefCell&& o) noexcept(std::is_nothrow_move_constructible_v<T>) : flag_(UNUSED), value_(std::move(o.value_)) {}

  Ref<T> borrow(Location loc = {}) const {
    if (VREL_UNLIKELY(flag_ < 0)) cell_internal::already_mutably_borrowed(loc);
    Ref<T>::add_shared(flag_, loc);
    return Ref<T>(&value_, &flag_);
  }
  RefMut<T> borrow_mut(Location loc = {}) const {
    if (VREL_UNLIKELY(flag_ != UNUSED)) cell_internal::already_borrowed(loc);
    flag_ = WRITING;
    return RefMut<T>(&value_, &flag_);
  }
  vrel::Result<Ref<T>, BorrowError> try_borrow(Location loc = {}) const {
    if (flag_ < 0) return Err(BorrowError{});
    Ref<T>::add_shared(flag_, loc);
    return Ok(Ref<T>(&value_, &flag_));
  }
  vrel::Result<RefMut<T>, BorrowMutError> try_borrow_mut() const {
    if (flag_ != UNUSED) return Err(BorrowMutError{});
    flag_ = WRITING;
    return Ok(RefMut<T>(&value_, &flag_));
  }
  // The value without a guard, when it is not borrowed exclusively; nothing stops a later
  // `borrow_mut` while the pointer is in use, so the caller must make sure none happens.
  vrel::Result<const T*, BorrowError> try_borrow_unguarded() const {
    if (flag_ < 0) return Err(BorrowError{});
    return Ok(static_cast<const T*>(&value_));
  }

  // Stores `v` and gives the old value back.
  T replace(T v, Location loc = {}) const {
    RefMut<T> g = borrow_mut(loc);
    T old = std::move(*g);
    *g = std::move(v);
    return old;
  }
  // Stores `f(value)` and gives the old value back; `f` runs under the exclusive borrow.
  template <class F>
    requires std::is_invocable_r_v<T, F&, T&>
  T replace_with(F f, Location loc = {}) const {
    RefMut<T> g = borrow_mut(loc);
    T next = f(*g);
    T old = std::move(*g);
    *g = std::move(next);
    return old;
  }
  // Exchanges the values of two cells; panics when either is borrowed (also when they are one).
  void swap(const RefCell& o, Location loc = {}) const {
    RefMut<T> a = borrow_mut(loc);
    RefMut<T> b = o.borrow_mut(loc);
    using std::swap;
    swap(*a, *b);
  }
  // Gives the value back, leaving a default one.
  T take(Location loc = {}) const
    requires std::is_default_constructible_v<T>
  {
    return replace(T(), loc);
  }

  // Exclusive access to the cell needs no borrow.
  T& get_mut() noexcept { return value_; }
  T into_inner() && noexcept(std::is_nothrow_move_constructible_v<T>) { return std::move(value_); }
  T* as_ptr() const noexcept { return &value_; }
  // The borrows alive now: 0, n shared ones, or -1 for the exclusive one.
  BorrowFlag borrow_state() const noexcept { return flag_; }

 private:
  mutable BorrowFlag flag_;
  mutable T value_;
};

}  // namespace vrel::cell

namespace vrel::fmt {

// "already mutably borrowed" / "already borrowed" (through `pad`); Debug: the type's name.
template <>
struct Display<cell::BorrowError> {
  VREL_API static Result fmt(const cell::BorrowError&, Formatter& f);
};
template <>
struct Debug<cell::BorrowError> {
  VREL_API static Result fmt(const cell::BorrowError&, Formatter& f);
};
template <>
struct Display<cell::BorrowMutError> {
  VREL_API static Result fmt(const cell::BorrowMutError&, Formatter& f);
};
template <>
struct Debug<cell::BorrowMutError> {
  VREL_API static Result fmt(const cell::BorrowMutError&, Formatter& f);
};
template <>
struct Debug<cell::BorrowedPlaceholder> {
  VREL_API static Result fmt(const cell::BorrowedPlaceholder&, Formatter& f);
};

// RefCell { value: [1, 2] }, or RefCell { value: <borrowed> } while borrowed exclusively.
template <class T>
  requires Implements<Debug, T>
struct Debug<cell::RefCell<T>> {
  static Result fmt(const cell::RefCell<T>& c, Formatter& f) {
    DebugStruct d = f.debug_struct("RefCell");
    vrel::Result<const T*, cell::BorrowError> v = c.try_borrow_unguarded();
    if (v.is_ok())
      d.field("value", *v.unwrap_unchecked());
    else
      d.field("value", cell::BorrowedPlaceholder{});
    return d.finish();
  }
};

// The guards render as what they borrow.
template <class T>
  requires Implements<Debug, T>
struct Debug<cell::Ref<T>> {
  static Result fmt(const cell::Ref<T>& r, Formatter& f) { return Debug<T>::fmt(*r, f); }
};
template <class T>
  requires Implements<Display, T>
struct Display<cell::Ref<T>> {
  static Result fmt(const cell::Ref<T>& r, Formatter& f) { return Display<T>::fmt(*r, f); }
};
template <class T>
  requires Implements<Debug, T>
struct Debug<cell::RefMut<T>> {
  static Result fmt(const cell::RefMut<T>& r, Formatter& f) { return Debug<T>::fmt(*r, f); }
};
template <class T>
  requires Implements<Display, T>
struct Display<cell::RefMut<T>> {
  static Result fmt(const cell::RefMut<T>& r, Formatter& f) { return Display<T>::fmt(*r, f); }
};

}  // namespace vrel::fmt
