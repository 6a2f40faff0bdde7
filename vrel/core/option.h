// `Option<T>`: a value that may be absent.
//
//   vrel::Option<vrel::usize> i = find(x);      // vrel::Some(3) or vrel::None
//   if (i) use(*i);   i.unwrap_or(0);   i.unwrap();   // the last panics when empty
//
// `unwrap` on an empty value panics with "called `Option::unwrap()` on a `None` value";
// `expect(msg)` panics with `msg`; both report the caller's position. `Option<T&>` holds a
// reference (a pointer underneath). The value lives inside the `Option`; nothing is allocated.
// `Option` is trivially copyable whenever `T` is, so it travels in registers.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/hash/hash.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/panicking.h"
#include "vrel/core/types.h"

#include <new>
#include <type_traits>
#include <utility>

namespace vrel {

// The constructor takes an `int` and there is no default one, so a bare `{}` cannot turn into a
// `NoneT` by accident.
struct NoneT {
  explicit constexpr NoneT(int) noexcept {}
};
inline constexpr NoneT None{0};

// Carrier between `Some(...)` and an `Option`: it lets `Some(3)`, a `SomeV<int>`, initialise an
// `Option<usize>`, because the target type is settled only on conversion.
template <class T>
struct SomeV {
  T value;
};
// Decaying strips references and turns arrays into pointers, so `Some("ab")` carries a `const
// char*` and `Some(x)` carries its own copy of `x`. To refer to `x` itself, use `SomeRefTo`.
template <class T>
constexpr SomeV<std::decay_t<T>> Some(T&& v) {
  return SomeV<std::decay_t<T>>{std::forward<T>(v)};
}
// `Some(std::ref)`-style helper for `Option<T&>`.
template <class T>
struct SomeRef {
  T* ptr;
};
// Keeps only the address, so `v` must outlive every `Option<T&>` made from the result.
template <class T>
constexpr SomeRef<T> SomeRefTo(T& v) noexcept {
  return SomeRef<T>{&v};
}

namespace option_internal {
inline constexpr Str UNWRAP_NONE = "called `Option::unwrap()` on a `None` value";

// Tag that selects the constructor building the value from the remaining arguments, so that a call
// with none of them still differs from the empty default constructor.
struct InPlace {};

// The flag and the value. The special members live here, chosen by a template argument, so
// that an `Option` of a trivially copyable type is itself trivially copyable with every
// compiler. (Both forms spell out their members: a union holding a non-trivial type needs a
// destructor of its own, which the trivial form must not have.)
#define VREL_OPTION_STORAGE_COMMON(NAME)                                       \
  bool some_;                                                                  \
  union {                                                                      \
    T val_;                                                                    \
  };                                                                           \
  constexpr NAME() noexcept : some_(false) {}                                  \
  template <class... A>                                                        \
  constexpr NAME(InPlace, A&&... a) : some_(true), val_(std::forward<A>(a)...) {} \
  void reset() noexcept(std::is_nothrow_destructible_v<T>) {                   \
    if (some_) {                                                               \
      some_ = false;                                                           \
      val_.~T();                                                               \
    }                                                                          \
  }                                                                            \
  template <class... A>                                                        \
  void emplace(A&&... a) {                                                     \
    ::new (static_cast<void*>(&val_)) T(std::forward<A>(a)...);                \
    some_ = true;                                                              \
  }

// `TRIVIAL` is computed from `T`: `int` gets this form, while a type with its own destructor or
// copy constructor gets the specialisation below.
template <class T, bool TRIVIAL = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>>
struct Storage {
  // With no copy, move or destructor declared, the implicit ones copy the flag and the union as
  // they are. A move therefore leaves the source's flag set.
  VREL_OPTION_STORAGE_COMMON(Storage)
};

template <class T>
struct Storage<T, false> {
  // In the shared members, `emplace` builds over the storage without looking at the flag, so any
  // old value must be reset first. It sets the flag last: if the constructor of `T` throws, the
  // storage still counts as empty.
  VREL_OPTION_STORAGE_COMMON(Storage)
  Storage(const Storage& o) : some_(false) {
    if (o.some_) emplace(o.val_);
  }
  Storage(Storage&& o) noexcept(std::is_nothrow_move_constructible_v<T>) : some_(false) {
    // The source keeps its flag and now holds a moved-from value, which its own destructor still
    // has to destroy.
    if (o.some_) emplace(std::move(o.val_));
  }
  Storage& operator=(const Storage& o) {
    // Without this test, self-assignment would destroy the value in `reset` and then find nothing
    // to copy.
    if (this != &o) {
      // The old value is destroyed and a new one constructed, so the assignment operator of `T` is
      // not used. If the copy throws, this side is left empty rather than with its old value.
      reset();
      if (o.some_) emplace(o.val_);
    }
    return *this;
  }
  Storage& operator=(Storage&& o) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &o) {
      reset();
      if (o.some_) emplace(std::move(o.val_));
    }
    return *this;
  }
  ~Storage() { reset(); }
};

#undef VREL_OPTION_STORAGE_COMMON
}  // namespace option_internal

// Adds the checked and unchecked interface over `Storage`, whose flag alone decides whether `val_`
// may be touched. Copying, moving and destruction are left to the storage, which keeps them
// trivial where `T` allows it.
template <class T>
class Option {
 public:
  using value_type = T;

  constexpr Option() noexcept {}
  constexpr Option(NoneT) noexcept {}
  constexpr Option(const T& v) : s_(option_internal::InPlace{}, v) {}
  constexpr Option(T&& v) : s_(option_internal::InPlace{}, std::move(v)) {}
  template <class U>
    requires std::is_constructible_v<T, U&&>
  constexpr Option(SomeV<U>&& s) : s_(option_internal::InPlace{}, std::move(s.value)) {}

  constexpr bool is_some() const noexcept { return s_.some_; }
  constexpr bool is_none() const noexcept { return !s_.some_; }
  constexpr explicit operator bool() const noexcept { return s_.some_; }

  // Unchecked access: the caller has tested `is_some()`.
  constexpr T& operator*() & noexcept { return s_.val_; }
  constexpr const T& operator*() const& noexcept { return s_.val_; }
  // Yields a reference into the expiring `Option`, not a value; it must be used before the end of
  // the full expression when the `Option` is a temporary.
  constexpr T&& operator*() && noexcept { return std::move(s_.val_); }
  constexpr T* operator->() noexcept { return &s_.val_; }
  constexpr const T* operator->() const noexcept { return &s_.val_; }

  constexpr T& unwrap(Location loc = {}) & {
    if (VREL_UNLIKELY(!s_.some_)) panicking::panic(option_internal::UNWRAP_NONE, loc);
    return s_.val_;
  }
  constexpr const T& unwrap(Location loc = {}) const& {
    if (VREL_UNLIKELY(!s_.some_)) panicking::panic(option_internal::UNWRAP_NONE, loc);
    return s_.val_;
  }
  // Returns by value, unlike the overloads above, so the result of `find(x).unwrap()` outlives the
  // temporary it came from.
  constexpr T unwrap(Location loc = {}) && {
    if (VREL_UNLIKELY(!s_.some_)) panicking::panic(option_internal::UNWRAP_NONE, loc);
    return std::move(s_.val_);
  }
  constexpr T& expect(Str msg, Location loc = {}) & {
    if (VREL_UNLIKELY(!s_.some_)) option::expect_failed(msg, loc);
    return s_.val_;
  }
  constexpr const T& expect(Str msg, Location loc = {}) const& {
    if (VREL_UNLIKELY(!s_.some_)) option::expect_failed(msg, loc);
    return s_.val_;
  }
  constexpr T expect(Str msg, Location loc = {}) && {
    if (VREL_UNLIKELY(!s_.some_)) option::expect_failed(msg, loc);
    return std::move(s_.val_);
  }

  // `dflt` is built by the caller even when a value is present; `unwrap_or_else` calls its
  // function only when empty. On an lvalue these copy the value, on an rvalue they move it out.
  constexpr T unwrap_or(T dflt) const& { return s_.some_ ? s_.val_ : std::move(dflt); }
  constexpr T unwrap_or(T dflt) && { return s_.some_ ? std::move(s_.val_) : std::move(dflt); }
  template <class F>
  constexpr T unwrap_or_else(F&& f) const& {
    return s_.some_ ? s_.val_ : std::forward<F>(f)();
  }
  template <class F>
  constexpr T unwrap_or_else(F&& f) && {
    return s_.some_ ? std::move(s_.val_) : std::forward<F>(f)();
  }
  constexpr T unwrap_or_default() const& { return s_.some_ ? s_.val_ : T(); }
  constexpr T unwrap_or_default() && { return s_.some_ ? std::move(s_.val_) : T(); }

  // The result of `f` is wrapped by the implicit constructors of `Option`: doubling `Some(4)`
  // gives `Some(8)`. When `f` returns a reference, the result is an `Option` of that reference,
  // which must not point at a local of `f`.
  template <class F>
  constexpr auto map(F&& f) const& -> Option<std::invoke_result_t<F, const T&>> {
    if (s_.some_) return std::forward<F>(f)(s_.val_);
    return None;
  }
  template <class F>
  constexpr auto map(F&& f) && -> Option<std::invoke_result_t<F, T&&>> {
    if (s_.some_) return std::forward<F>(f)(std::move(s_.val_));
    return None;
  }
  // `f` returns an `Option` itself and it is passed on unchanged, where `map` would nest it in a
  // second one. `None` must convert to whatever `f` returns.
  template <class F>
  constexpr auto and_then(F&& f) const& -> std::invoke_result_t<F, const T&> {
    if (s_.some_) return std::forward<F>(f)(s_.val_);
    return None;
  }
  template <class F>
  constexpr Option filter(F&& pred) const& {
    // The predicate is not called on an empty value, and a kept value is copied, so `T` must be
    // copyable.
    if (s_.some_ && std::forward<F>(pred)(s_.val_)) return *this;
    return None;
  }
  template <class E>
  constexpr Result<T, E> ok_or(E err) &&;
  template <class E>
  constexpr Result<T, E> ok_or(E err) const&;

  // Moves the value out, leaving this empty.
  constexpr Option take() noexcept(std::is_nothrow_move_constructible_v<T>) {
    // The move alone would leave the flag set over a moved-from value; the `reset` that follows
    // destroys that remnant and clears the flag.
    Option out(std::move(*this));
    s_.reset();
    return out;
  }
  // `take` empties the storage first, as `emplace` requires. With `Some(1)`, `replace(2)` returns
  // `Some(1)` and leaves `Some(2)`; on an empty value it returns `None`.
  constexpr Option replace(T v) {
    Option out = take();
    s_.emplace(std::move(v));
    return out;
  }
  // `v` is a separate object, so passing a copy of the current value works even though `reset`
  // destroys that value first. The returned reference lasts until the value is next removed or
  // replaced.
  constexpr T& insert(T v) {
    s_.reset();
    s_.emplace(std::move(v));
    return s_.val_;
  }
  template <class F>
  constexpr T& get_or_insert_with(F&& f) {
    // `f` runs only when empty, and if it throws the `Option` stays empty.
    if (!s_.some_) s_.emplace(std::forward<F>(f)());
    return s_.val_;
  }

  // Defined after the `Option<T&>` specialisation, because the bodies construct one and need it
  // complete.
  constexpr Option<const T&> as_ref() const noexcept;
  constexpr Option<T&> as_mut() noexcept;

  // Two empty values are equal, and an empty one differs from any present one; the values are
  // compared only when both exist. `U` may differ from `T` as long as the two compare with `==`.
  template <class U>
  constexpr bool operator==(const Option<U>& o) const {
    if (s_.some_ != o.is_some()) return false;
    return !s_.some_ || s_.val_ == *o;
  }
  constexpr bool operator==(NoneT) const noexcept { return !s_.some_; }

 private:
  option_internal::Storage<T> s_;
};

// An optional reference.
template <class T>
class Option<T&> {
 public:
  using value_type = T&;

  // A null pointer stands for `None`, so no separate flag is needed: a reference has no null
  // address to confuse with it.
  constexpr Option() noexcept : ptr_(nullptr) {}
  constexpr Option(NoneT) noexcept : ptr_(nullptr) {}
  constexpr Option(T& v) noexcept : ptr_(&v) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  constexpr Option(SomeRef<U> r) noexcept : ptr_(r.ptr) {}
  // Allows `Option<int&>` to become `Option<const int&>`, or a derived class to become its base.
  // It goes through `is_some` and `*o` because `ptr_` is private to each instantiation.
  template <class U>
    requires std::is_convertible_v<U*, T*>
  constexpr Option(const Option<U&>& o) noexcept : ptr_(o.is_some() ? &*o : nullptr) {}

  constexpr bool is_some() const noexcept { return ptr_ != nullptr; }
  constexpr bool is_none() const noexcept { return ptr_ == nullptr; }
  constexpr explicit operator bool() const noexcept { return ptr_ != nullptr; }
  // Being `const` applies to the pointer, not the target: a `const Option<int&>` still gives a
  // writable `int&`. The caller must have checked that it is not empty.
  constexpr T& operator*() const noexcept { return *ptr_; }
  constexpr T* operator->() const noexcept { return ptr_; }

  constexpr T& unwrap(Location loc = {}) const {
    if (VREL_UNLIKELY(!ptr_)) panicking::panic(option_internal::UNWRAP_NONE, loc);
    return *ptr_;
  }
  constexpr T& expect(Str msg, Location loc = {}) const {
    if (VREL_UNLIKELY(!ptr_)) option::expect_failed(msg, loc);
    return *ptr_;
  }
  // The result may refer to `dflt` itself, so `dflt` must live as long as the result is used.
  constexpr T& unwrap_or(T& dflt) const noexcept { return ptr_ ? *ptr_ : dflt; }
  template <class F>
  constexpr auto map(F&& f) const -> Option<std::invoke_result_t<F, T&>> {
    if (ptr_) return std::forward<F>(f)(*ptr_);
    return None;
  }
  // An owned copy of the referenced value.
  constexpr Option<std::remove_const_t<T>> cloned() const {
    if (ptr_) return Option<std::remove_const_t<T>>(*ptr_);
    return None;
  }
  // Only the pointer is handed over and cleared; the referenced object is neither moved nor
  // changed.
  constexpr Option take() noexcept {
    Option out = *this;
    ptr_ = nullptr;
    return out;
  }

  // Compares the referenced values, not the addresses: references to two separate integers that
  // both hold 5 are equal.
  template <class U>
  constexpr bool operator==(const Option<U>& o) const {
    if (is_some() != o.is_some()) return false;
    return !ptr_ || *ptr_ == *o;
  }
  constexpr bool operator==(NoneT) const noexcept { return !ptr_; }

 private:
  T* ptr_;
};

// The view points into this `Option` and owns nothing, so it dangles once the value is reset,
// replaced or taken.
template <class T>
constexpr Option<const T&> Option<T>::as_ref() const noexcept {
  return s_.some_ ? Option<const T&>(s_.val_) : Option<const T&>();
}
template <class T>
constexpr Option<T&> Option<T>::as_mut() noexcept {
  return s_.some_ ? Option<T&>(s_.val_) : Option<T&>();
}

// `Debug`: "None", or "Some(" + the value's `Debug` + ")". The formatter parameter is generic
// so that this header stays below the formatter in the include order.
template <class T>
struct fmt::Debug<Option<T>> {
  // The return type is deduced, so both branches must yield the same type from the formatter.
  static auto fmt(const Option<T>& o, auto& f) {
    if (o.is_none()) return f.write_str("None");
    return f.debug_tuple("Some").field(*o).finish();
  }
};

// `Hash`: a discriminant byte (0 for `None`, 1 for `Some`), then the value.
template <class T>
struct hash::Hash<Option<T>> {
  template <class H>
  static void hash(const Option<T>& o, H& h) {
    if (o.is_none()) {
      h.write_u8(0);
    } else {
      h.write_u8(1);
      // Stripping the reference makes `Option<T&>` hash the referenced value as `Option<T>` does,
      // in step with equality, which also ignores addresses.
      hash::Hash<std::remove_cvref_t<T>>::hash(*o, h);
    }
  }
};

}  // namespace vrel
