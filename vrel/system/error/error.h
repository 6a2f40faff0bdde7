// The error interface `error::Error`: what every error value of the library, and of programs
// built on it, offers to whoever reports or inspects it: its text forms, its cause chain and
// its concrete type.
//
//   struct Bad final : vrel::error::Impl<Bad> { vrel::Str description() const override { return "bad"; } };
//   vrel::error::BoxError e = vrel::error::BoxError::from(Bad{});   e->downcast_ref<Bad>();
//
// An implementation derives from `error::Impl<Self>`, which routes the two text slots to the
// type's own `fmt::Display` / `fmt::Debug` specializations and reports `Self` as the concrete
// type, and supplies `description`. Values of types that cannot derive from a system-layer
// class (the core layer's `Utf8Error`, `fmt::Error`, `TryReserveError`, ... and `io::Error`,
// which must stay two words wide) are seen as errors through `error::Wrapped<T>`: any type with
// `Display`, `Debug` and a description (a `description()` member or an `error::Describe<T>`
// specialization). `BoxError` makes either kind from a value, and a `StringError` from text.
//
// Error objects handed across threads (every `io::Error` may be) must be safe to send and to
// share: an implementation keeps no unsynchronized interior state.
//
// Virtual slot order (after the two destructor slots): `fmt_debug`, `fmt_display` (the text
// forms), then `source`, `type_id`, `backtrace`, `description`, `cause`.
#pragma once

#include "vrel/alloc/collections/try_reserve_error.h"
#include "vrel/core/any.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

#include <concepts>
#include <new>
#include <type_traits>
#include <utility>

namespace vrel::backtrace {
class Backtrace;
}

namespace vrel::error {

class Chain;

class VREL_API Error {
 public:
  virtual ~Error();

  // The two text forms, as the type's `Debug` and `Display`.
  virtual fmt::Result fmt_debug(fmt::Formatter& f) const = 0;
  virtual fmt::Result fmt_display(fmt::Formatter& f) const = 0;

  // The lower-level error this one wraps, if any. Default: none.
  virtual Option<const Error&> source() const;
  // The concrete type's identity (what downcasting compares).
  virtual TypeId type_id() const = 0;
  // A backtrace captured with the error. Default: none.
  virtual Option<const backtrace::Backtrace&> backtrace() const;
  // A short fixed text for the error.
  virtual Str description() const = 0;
  // The older name of `source`. Default: what `source` gives.
  virtual Option<const Error&> cause() const;

  // Downcasting: the error as its concrete type `T`, if that is what it is. For a wrapped
  // value (`Wrapped<T>`), `T` is the wrapped type and the result points at the value.
  template <class T>
  bool is() const noexcept {
    return type_id() == vrel::type_id<T>();
  }
  template <class T>
  const T* downcast_ref() const noexcept;
  template <class T>
  T* downcast_mut() noexcept;

  // This error, then its sources one after another.
  Chain chain() const noexcept;

  // Error objects live in blocks of the global allocator: a `BoxError` releases one through
  // the virtual destructor, which hands the concrete type's size to these.
  static void* operator new(usize size);
  static void* operator new(usize size, std::align_val_t align);
  static void operator delete(void* p, usize size) noexcept;
  static void operator delete(void* p, usize size, std::align_val_t align) noexcept;

 protected:
  Error() = default;
  Error(const Error&) = default;
  Error(Error&&) = default;
  Error& operator=(const Error&) = default;
  Error& operator=(Error&&) = default;
};

// The usual base of an implementation: text forms from `fmt::Display<Self>` and
// `fmt::Debug<Self>`, identity `Self`.
template <class Self>
class Impl : public Error {
 public:
  fmt::Result fmt_debug(fmt::Formatter& f) const override { return fmt::Debug<Self>::fmt(self(), f); }
  fmt::Result fmt_display(fmt::Formatter& f) const override { return fmt::Display<Self>::fmt(self(), f); }
  TypeId type_id() const override { return vrel::type_id<Self>(); }

 private:
  const Self& self() const noexcept { return static_cast<const Self&>(*this); }
};

// The description of a type that has no `description()` member; specialize beside the type:
//   template <> struct error::Describe<T> { static Str description(const T&); };
template <class T>
struct Describe;

namespace error_internal {
template <class T>
concept HasDescription = requires(const T& v) {
  { v.description() } -> std::convertible_to<Str>;
};
template <class T>
concept HasDescribe = requires(const T& v) {
  { Describe<T>::description(v) } -> std::convertible_to<Str>;
};
template <class T>
concept HasSource = requires(const T& v) {
  { v.source() } -> std::convertible_to<Option<const Error&>>;
};
template <class T>
concept HasCause = requires(const T& v) {
  { v.cause() } -> std::convertible_to<Option<const Error&>>;
};
}  // namespace error_internal

// A value that is not itself an `Error` object but has everything the interface needs.
template <class T>
concept ErrorValue = !std::is_base_of_v<Error, T> && fmt::Implements<fmt::Display, T> &&
                     fmt::Implements<fmt::Debug, T> &&
                     (error_internal::HasDescription<T> || error_internal::HasDescribe<T>);

// Any error value seen through the interface. `source` and `cause` forward to the value's own
// when it has them. Its identity is `T`'s, so downcasting to `T` finds the value.
template <ErrorValue T>
class Wrapped final : public Error {
 public:
  explicit Wrapped(T v) noexcept(std::is_nothrow_move_constructible_v<T>) : value(std::move(v)) {}

  fmt::Result fmt_debug(fmt::Formatter& f) const override { return fmt::Debug<T>::fmt(value, f); }
  fmt::Result fmt_display(fmt::Formatter& f) const override { return fmt::Display<T>::fmt(value, f); }
  Option<const Error&> source() const override {
    if constexpr (error_internal::HasSource<T>) return value.source();
    else return None;
  }
  TypeId type_id() const override { return vrel::type_id<T>(); }
  Str description() const override {
    if constexpr (error_internal::HasDescription<T>) return value.description();
    else return Describe<T>::description(value);
  }
  Option<const Error&> cause() const override {
    if constexpr (error_internal::HasCause<T>) return value.cause();
    else return source();
  }

  T value;
};

template <class T>
const T* Error::downcast_ref() const noexcept {
  if (!is<T>()) return nullptr;
  if constexpr (std::is_base_of_v<Error, T>) return static_cast<const T*>(this);
  else return &static_cast<const Wrapped<T>*>(this)->value;
}
template <class T>
T* Error::downcast_mut() noexcept {
  return const_cast<T*>(static_cast<const Error*>(this)->downcast_ref<T>());
}

// An iterator over an error and its sources: `next` gives `current` and moves to its source.
class Chain {
 public:
  explicit Chain(Option<const Error&> current) noexcept : current_(current) {}
  Option<const Error&> next() noexcept {
    Option<const Error&> out = current_;
    if (current_) current_ = current_->source();
    return out;
  }
  Option<const Error&> current() const noexcept { return current_; }

  // Range-for over the chain.
  struct Sentinel {};
  class Iter {
   public:
    explicit Iter(Option<const Error&> c) noexcept : cur_(c) {}
    const Error& operator*() const noexcept { return *cur_; }
    Iter& operator++() noexcept {
      cur_ = cur_->source();
      return *this;
    }
    bool operator==(Sentinel) const noexcept { return cur_.is_none(); }

   private:
    Option<const Error&> cur_;
  };
  Iter begin() const noexcept { return Iter(current_); }
  Sentinel end() const noexcept { return {}; }

 private:
  Option<const Error&> current_;
};

inline Chain Error::chain() const noexcept { return Chain(Option<const Error&>(*this)); }

}  // namespace vrel::error

namespace vrel {

template <>
struct fmt::Display<error::Error> {
  static fmt::Result fmt(const error::Error& e, fmt::Formatter& f) { return e.fmt_display(f); }
};
template <>
struct fmt::Debug<error::Error> {
  static fmt::Result fmt(const error::Error& e, fmt::Formatter& f) { return e.fmt_debug(f); }
};
// Chain { current: Some(..) }
template <>
struct fmt::Debug<error::Chain> {
  VREL_API static fmt::Result fmt(const error::Chain& c, fmt::Formatter& f);
};

// Descriptions of core error types that carry none of their own.
template <>
struct error::Describe<fmt::Error> {
  static Str description(const fmt::Error&) noexcept { return "an error occurred when formatting an argument"; }
};
template <>
struct error::Describe<collections::TryReserveError> {
  static Str description(const collections::TryReserveError&) noexcept { return "memory allocation failed"; }
};

}  // namespace vrel
