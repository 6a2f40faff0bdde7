// `Result<T, E>`: success with a `T` or failure with an `E`.
//
//   vrel::Result<vrel::u32, ParseIntError> r = parse(s);
//   if (r.is_err()) ...;   r.unwrap();   VREL_TRY(r);   // the last returns the error upward
//
// `unwrap` on an error panics with "called `Result::unwrap()` on an `Err` value: " followed by
// the error's `Debug` rendering; `expect(msg)` uses `msg` in place of the fixed text. `Ok(v)`
// and `Err(e)` convert to any `Result` whose types can hold them; `Ok()` is success with
// `Unit`. `VREL_TRY(expr)` evaluates to the success value or returns the error (converted to
// the enclosing function's error type) from the enclosing function; on an `Option` it returns
// `None`. A `Result` of trivially copyable types is itself trivially copyable, and one of two
// empty types (`fmt::Result`) is a single byte: 0 success, 1 error.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/hash/hash.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/panicking.h"
#include "vrel/core/types.h"

#include <new>
#include <type_traits>
#include <utility>

namespace vrel {

template <class T>
struct OkV {
  T value;
};
template <class E>
struct ErrV {
  E value;
};
template <class T>
constexpr OkV<std::decay_t<T>> Ok(T&& v) {
  return OkV<std::decay_t<T>>{std::forward<T>(v)};
}
constexpr OkV<Unit> Ok() noexcept { return OkV<Unit>{Unit{}}; }
template <class E>
constexpr ErrV<std::decay_t<E>> Err(E&& e) {
  return ErrV<std::decay_t<E>>{std::forward<E>(e)};
}

namespace result_internal {
inline constexpr Str UNWRAP_ERR = "called `Result::unwrap()` on an `Err` value";
inline constexpr Str UNWRAP_ERR_ON_OK = "called `Result::unwrap_err()` on an `Ok` value";

template <class T, class E>
inline constexpr bool TRIVIAL = std::is_trivially_copyable_v<T> && std::is_trivially_copyable_v<E> &&
                                std::is_trivially_destructible_v<T> && std::is_trivially_destructible_v<E>;

struct OkTag {};
struct ErrTag {};

// Storage: a tag and a union, or only the tag when both sides are empty types. The special
// members live here, chosen by a template argument, so that a `Result` of trivially copyable
// types is itself trivially copyable with every compiler (and so travels in registers).
enum class StorageKind { Trivial, NonTrivial, Empty };

template <class T, class E>
inline constexpr StorageKind KIND = std::is_empty_v<T> && std::is_empty_v<E> ? StorageKind::Empty
                                    : TRIVIAL<T, E>                          ? StorageKind::Trivial
                                                                             : StorageKind::NonTrivial;

// (Both non-empty forms spell out their members: a union holding a non-trivial type needs a
// destructor of its own, which the trivial form must not have.)
#define VREL_RESULT_STORAGE_COMMON(NAME)                                                 \
  bool is_err_;                                                                          \
  union {                                                                                \
    T ok_;                                                                               \
    E err_;                                                                              \
  };                                                                                     \
  template <class A>                                                                     \
  constexpr NAME(OkTag, A&& a) : is_err_(false), ok_(std::forward<A>(a)) {}              \
  template <class A>                                                                     \
  constexpr NAME(ErrTag, A&& a) : is_err_(true), err_(std::forward<A>(a)) {}             \
  constexpr T& ok() noexcept { return ok_; }                                             \
  constexpr const T& ok() const noexcept { return ok_; }                                 \
  constexpr E& err() noexcept { return err_; }                                           \
  constexpr const E& err() const noexcept { return err_; }

template <class T, class E, StorageKind K = KIND<T, E>>
struct Storage {
  VREL_RESULT_STORAGE_COMMON(Storage)
};

template <class T, class E>
struct Storage<T, E, StorageKind::NonTrivial> {
  VREL_RESULT_STORAGE_COMMON(Storage)
  Storage(const Storage& o) { copy_from(o); }
  Storage(Storage&& o) noexcept(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_constructible_v<E>) {
    move_from(o);
  }
  Storage& operator=(const Storage& o) {
    if (this != &o) {
      destroy();
      copy_from(o);
    }
    return *this;
  }
  Storage& operator=(Storage&& o) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                           std::is_nothrow_move_constructible_v<E>) {
    if (this != &o) {
      destroy();
      move_from(o);
    }
    return *this;
  }
  ~Storage() { destroy(); }

 private:
  void copy_from(const Storage& o) {
    if (o.is_err_)
      ::new (static_cast<void*>(&err_)) E(o.err_);
    else
      ::new (static_cast<void*>(&ok_)) T(o.ok_);
    is_err_ = o.is_err_;
  }
  void move_from(Storage& o) {
    if (o.is_err_)
      ::new (static_cast<void*>(&err_)) E(std::move(o.err_));
    else
      ::new (static_cast<void*>(&ok_)) T(std::move(o.ok_));
    is_err_ = o.is_err_;
  }
  void destroy() noexcept {
    if (is_err_)
      err_.~E();
    else
      ok_.~T();
  }
};

#undef VREL_RESULT_STORAGE_COMMON

template <class T, class E>
struct Storage<T, E, StorageKind::Empty> {
  bool is_err_;
  [[no_unique_address]] T ok_;
  [[no_unique_address]] E err_;
  template <class A>
  constexpr Storage(OkTag, A&&) noexcept : is_err_(false) {}
  template <class A>
  constexpr Storage(ErrTag, A&&) noexcept : is_err_(true) {}
  constexpr T& ok() noexcept { return ok_; }
  constexpr const T& ok() const noexcept { return ok_; }
  constexpr E& err() noexcept { return err_; }
  constexpr const E& err() const noexcept { return err_; }
};
}  // namespace result_internal

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  template <class U>
    requires std::is_constructible_v<T, U&&>
  constexpr Result(OkV<U>&& v) : s_(result_internal::OkTag{}, std::move(v.value)) {}
  template <class U>
    requires std::is_constructible_v<E, U&&>
  constexpr Result(ErrV<U>&& e) : s_(result_internal::ErrTag{}, std::move(e.value)) {}
  template <class U>
    requires std::is_constructible_v<E, const U&>
  constexpr Result(const ErrV<U>& e) : s_(result_internal::ErrTag{}, e.value) {}

  constexpr bool is_ok() const noexcept { return !s_.is_err_; }
  constexpr bool is_err() const noexcept { return s_.is_err_; }

  constexpr T& unwrap(Location loc = {}) & {
    if (VREL_UNLIKELY(is_err())) fail_err(result_internal::UNWRAP_ERR, loc);
    return s_.ok();
  }
  constexpr const T& unwrap(Location loc = {}) const& {
    if (VREL_UNLIKELY(is_err())) fail_err(result_internal::UNWRAP_ERR, loc);
    return s_.ok();
  }
  constexpr T unwrap(Location loc = {}) && {
    if (VREL_UNLIKELY(is_err())) fail_err(result_internal::UNWRAP_ERR, loc);
    return std::move(s_.ok());
  }
  constexpr T expect(Str msg, Location loc = {}) && {
    if (VREL_UNLIKELY(is_err())) fail_err(msg, loc);
    return std::move(s_.ok());
  }
  constexpr const T& expect(Str msg, Location loc = {}) const& {
    if (VREL_UNLIKELY(is_err())) fail_err(msg, loc);
    return s_.ok();
  }
  constexpr E unwrap_err(Location loc = {}) && {
    if (VREL_UNLIKELY(is_ok())) fail_ok(result_internal::UNWRAP_ERR_ON_OK, loc);
    return std::move(s_.err());
  }
  constexpr const E& unwrap_err(Location loc = {}) const& {
    if (VREL_UNLIKELY(is_ok())) fail_ok(result_internal::UNWRAP_ERR_ON_OK, loc);
    return s_.err();
  }
  constexpr E expect_err(Str msg, Location loc = {}) && {
    if (VREL_UNLIKELY(is_ok())) fail_ok(msg, loc);
    return std::move(s_.err());
  }

  // Unchecked access: the caller has tested `is_ok()` / `is_err()`.
  constexpr T& unwrap_unchecked() & noexcept { return s_.ok(); }
  constexpr const T& unwrap_unchecked() const& noexcept { return s_.ok(); }
  constexpr T&& unwrap_unchecked() && noexcept { return std::move(s_.ok()); }
  constexpr E& unwrap_err_unchecked() & noexcept { return s_.err(); }
  constexpr const E& unwrap_err_unchecked() const& noexcept { return s_.err(); }
  constexpr E&& unwrap_err_unchecked() && noexcept { return std::move(s_.err()); }

  constexpr T unwrap_or(T dflt) && { return is_ok() ? std::move(s_.ok()) : std::move(dflt); }
  constexpr T unwrap_or(T dflt) const& { return is_ok() ? s_.ok() : std::move(dflt); }
  template <class F>
  constexpr T unwrap_or_else(F&& f) && {
    return is_ok() ? std::move(s_.ok()) : std::forward<F>(f)(std::move(s_.err()));
  }
  constexpr T unwrap_or_default() && { return is_ok() ? std::move(s_.ok()) : T(); }

  constexpr Option<T> ok() && {
    if (is_ok()) return Option<T>(std::move(s_.ok()));
    return None;
  }
  constexpr Option<T> ok() const& {
    if (is_ok()) return Option<T>(s_.ok());
    return None;
  }
  constexpr Option<E> err() && {
    if (is_err()) return Option<E>(std::move(s_.err()));
    return None;
  }
  constexpr Option<E> err() const& {
    if (is_err()) return Option<E>(s_.err());
    return None;
  }

  template <class F>
  constexpr auto map(F&& f) && -> Result<std::invoke_result_t<F, T&&>, E> {
    if (is_ok()) return OkV<std::invoke_result_t<F, T&&>>{std::forward<F>(f)(std::move(s_.ok()))};
    return ErrV<E>{std::move(s_.err())};
  }
  template <class F>
  constexpr auto map_err(F&& f) && -> Result<T, std::invoke_result_t<F, E&&>> {
    if (is_ok()) return OkV<T>{std::move(s_.ok())};
    return ErrV<std::invoke_result_t<F, E&&>>{std::forward<F>(f)(std::move(s_.err()))};
  }
  template <class F>
  constexpr auto and_then(F&& f) && -> std::invoke_result_t<F, T&&> {
    if (is_ok()) return std::forward<F>(f)(std::move(s_.ok()));
    return ErrV<E>{std::move(s_.err())};
  }
  template <class F>
  constexpr auto or_else(F&& f) && -> std::invoke_result_t<F, E&&> {
    if (is_err()) return std::forward<F>(f)(std::move(s_.err()));
    return OkV<T>{std::move(s_.ok())};
  }

  template <class T2, class E2>
  constexpr bool operator==(const Result<T2, E2>& o) const {
    if (is_err() != o.is_err()) return false;
    return is_err() ? s_.err() == o.unwrap_err_unchecked() : s_.ok() == o.unwrap_unchecked();
  }
  template <class U>
  constexpr bool operator==(const OkV<U>& v) const {
    return is_ok() && s_.ok() == v.value;
  }
  template <class U>
  constexpr bool operator==(const ErrV<U>& v) const {
    return is_err() && s_.err() == v.value;
  }

 private:
  [[noreturn]] VREL_COLD void fail_err(Str msg, const Location& loc) const {
    result::unwrap_failed(msg, &s_.err(), &fmt::erased<fmt::Debug, E>, loc);
  }
  [[noreturn]] VREL_COLD void fail_ok(Str msg, const Location& loc) const {
    result::unwrap_failed(msg, &s_.ok(), &fmt::erased<fmt::Debug, T>, loc);
  }

  result_internal::Storage<T, E> s_;
};

static_assert(sizeof(Result<Unit, fmt::Error>) == 1);
static_assert(std::is_trivially_copyable_v<Result<Unit, fmt::Error>>);

template <class T>
template <class E>
constexpr Result<T, E> Option<T>::ok_or(E err) && {
  if (s_.some_) return OkV<T>{std::move(s_.val_)};
  return ErrV<E>{std::move(err)};
}
template <class T>
template <class E>
constexpr Result<T, E> Option<T>::ok_or(E err) const& {
  if (s_.some_) return OkV<T>{s_.val_};
  return ErrV<E>{std::move(err)};
}

// `Debug`: "Ok(" + value + ")" or "Err(" + error + ")".
template <class T, class E>
struct fmt::Debug<vrel::Result<T, E>> {
  static auto fmt(const vrel::Result<T, E>& r, auto& f) -> fmt::Result {
    if (r.is_ok()) return f.debug_tuple("Ok").field(r.unwrap_unchecked()).finish();
    return f.debug_tuple("Err").field(r.unwrap_err_unchecked()).finish();
  }
};

// `Hash`: a discriminant byte (0 for `Ok`, 1 for `Err`), then the value or the error.
template <class T, class E>
struct hash::Hash<vrel::Result<T, E>> {
  template <class H>
  static void hash(const vrel::Result<T, E>& r, H& h) {
    if (r.is_ok()) {
      h.write_u8(0);
      hash::Hash<std::remove_cvref_t<T>>::hash(r.unwrap_unchecked(), h);
    } else {
      h.write_u8(1);
      hash::Hash<std::remove_cvref_t<E>>::hash(r.unwrap_err_unchecked(), h);
    }
  }
};

namespace result_internal {
template <class T, class E>
constexpr bool is_break(const Result<T, E>& r) noexcept {
  return r.is_err();
}
template <class T>
constexpr bool is_break(const Option<T>& o) noexcept {
  return o.is_none();
}
template <class T, class E>
constexpr ErrV<E> residual(Result<T, E>&& r) {
  return ErrV<E>{std::move(r).unwrap_err_unchecked()};
}
template <class T, class E>
constexpr ErrV<E> residual(const Result<T, E>& r) {
  return ErrV<E>{r.unwrap_err_unchecked()};
}
template <class T>
constexpr NoneT residual(const Option<T>&) noexcept {
  return None;
}
template <class T, class E>
constexpr T output(Result<T, E>&& r) {
  return std::move(r).unwrap_unchecked();
}
template <class T, class E>
constexpr T output(const Result<T, E>& r) {
  return r.unwrap_unchecked();
}
template <class T>
constexpr T output(Option<T>&& o) {
  return std::move(*o);
}
template <class T>
constexpr T output(const Option<T>& o) {
  return *o;
}
}  // namespace result_internal

}  // namespace vrel

// Evaluates to the success value of a `Result` (or the value of an `Option`); on failure,
// returns the error (or `None`) from the enclosing function.
#define VREL_TRY(...)                                                                             \
  ({                                                                                              \
    auto&& vrel_try_value_ = (__VA_ARGS__);                                                       \
    if (VREL_UNLIKELY(::vrel::result_internal::is_break(vrel_try_value_)))                           \
      return ::vrel::result_internal::residual(static_cast<decltype(vrel_try_value_)&&>(vrel_try_value_)); \
    ::vrel::result_internal::output(static_cast<decltype(vrel_try_value_)&&>(vrel_try_value_));      \
  })
