// `Cell<T>`: a value that can be read and replaced through a shared reference, by copying it
// in and out; it never hands out a reference to what it holds.
//
//   const vrel::cell::Cell<vrel::u32> hits(0);
//   hits.set(hits.get() + 1);   // fine through `const`: the cell itself is the mutable part
//
// Reading (`get`) copies the value out, so it is offered only for trivially copyable types:
// a copy then runs no code of the value's own that could reach back into the cell. `replace`,
// `set`, `take` and `swap` work for any movable type; the old value is released only after
// the new one is in place, so a destructor that looks at the cell sees the new value.
// Not synchronized: a `Cell` belongs to one thread at a time. No heap, no panics.
#pragma once

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/types.h"

#include <type_traits>
#include <utility>

namespace vrel::cell {

template <class T>
class Cell {
  static_assert(!std::is_reference_v<T> && !std::is_const_v<T>, "Cell holds a mutable value");

 public:
  constexpr Cell()
    requires std::is_default_constructible_v<T>
      : value_() {}
  constexpr explicit Cell(T value) noexcept(std::is_nothrow_move_constructible_v<T>) : value_(std::move(value)) {}

  // Copying a cell copies the value it holds at that moment.
  constexpr Cell(const Cell& o) noexcept
    requires std::is_trivially_copyable_v<T>
      : value_(o.get()) {}
  constexpr Cell& operator=(const Cell& o) noexcept
    requires std::is_trivially_copyable_v<T>
  {
    set(o.get());
    return *this;
  }

  // A copy of the value.
  constexpr T get() const noexcept
    requires std::is_trivially_copyable_v<T>
  {
    return value_;
  }
  // Stores `v`, releasing the old value afterwards.
  constexpr void set(T v) const { (void)replace(std::move(v)); }
  // Stores `v` and gives the old value back.
  constexpr T replace(T v) const {
    T old = std::move(value_);
    value_ = std::move(v);
    return old;
  }
  // Gives the value back, leaving a default one.
  constexpr T take() const
    requires std::is_default_constructible_v<T>
  {
    return replace(T());
  }
  // Exchanges the values of two cells (nothing happens for a cell and itself).
  constexpr void swap(const Cell& o) const {
    if (this == &o) return;
    T mine = std::move(value_);
    value_ = std::move(o.value_);
    o.value_ = std::move(mine);
  }
  // Stores `f(get())` and returns it.
  template <class F>
    requires std::is_trivially_copyable_v<T> && std::is_invocable_r_v<T, F&, T>
  constexpr T update(F f) const {
    T v = f(get());
    set(v);
    return v;
  }

  // Exclusive access needs no cell rules: whoever may change the cell may change the value.
  constexpr T& get_mut() noexcept { return value_; }
  constexpr T into_inner() && noexcept(std::is_nothrow_move_constructible_v<T>) { return std::move(value_); }
  constexpr T* as_ptr() const noexcept { return &value_; }

 private:
  mutable T value_;
};

}  // namespace vrel::cell

namespace vrel {
// Cell { value: 5 }
template <class T>
  requires std::is_trivially_copyable_v<T> && fmt::Implements<fmt::Debug, T>
struct fmt::Debug<cell::Cell<T>> {
  static fmt::Result fmt(const cell::Cell<T>& c, fmt::Formatter& f) {
    const T v = c.get();
    return f.debug_struct("Cell").field("value", v).finish();
  }
};
}  // namespace vrel
