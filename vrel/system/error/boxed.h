// `BoxError`: an owned error object of any type, and `StringError`, the error a text becomes.
//
//   vrel::error::BoxError e = vrel::error::BoxError::from("disk on fire");   // a StringError
//   vrel::error::BoxError p = vrel::error::BoxError::from(utf8_error);        // a Wrapped<Utf8Error>
//
// A `BoxError` is one pointer to an `error::Error` in a block of the global allocator; it owns
// the object and releases it (destructor, then the block) when it goes out of scope. Made from
// a value of an `Error` type (moved into a new block), from any other error value (wrapped, see
// "vrel/system/error/error.h"), or from text (copied into a `StringError`). Move-only; a
// moved-from box holds nothing and may only be assigned or destroyed.
#pragma once

#include "vrel/alloc/borrow/cow.h"
#include "vrel/alloc/string.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/error/error.h"

#include <type_traits>
#include <utility>

namespace vrel::error {

// A text used as an error. Description and display: the text; debug: the text quoted and
// escaped. No source.
class VREL_API StringError final : public Impl<StringError> {
 public:
  explicit StringError(String s) noexcept : s_(std::move(s)) {}
  explicit StringError(Str s) : s_(String::from(s)) {}

  Str description() const override { return s_.as_str(); }
  Str as_str() const noexcept { return s_.as_str(); }
  String into_string() && noexcept { return std::move(s_); }

 private:
  String s_;
};

class VREL_API BoxError {
 public:
  using trivially_relocatable = void;

  // An error object, moved into a new block.
  template <class T>
    requires std::is_base_of_v<Error, std::remove_cvref_t<T>>
  static BoxError from(T&& value) {
    using U = std::remove_cvref_t<T>;
    return BoxError(new U(std::forward<T>(value)));
  }
  // Any other error value, wrapped.
  template <ErrorValue T>
  static BoxError from(T value) {
    return BoxError(new Wrapped<T>(std::move(value)));
  }
  // Text: a `StringError` holding a copy (or, for a `String`, the string itself).
  static BoxError from(Str text);
  static BoxError from(String text);
  static BoxError from(const Cow<Str>& text) { return from(text.as_ref()); }
  template <usize N>
  static BoxError from(const char (&text)[N]) {
    return from(Str(text));
  }
  // An error object of type `T` built in place.
  template <class T, class... A>
    requires std::is_base_of_v<Error, T>
  static BoxError make(A&&... args) {
    return BoxError(new T(std::forward<A>(args)...));
  }

  // Takes over an object made by `into_raw` (or by `new` on an `Error` type).
  static BoxError from_raw(Error* p) noexcept { return BoxError(p); }
  Error* into_raw() && noexcept { return std::exchange(p_, nullptr); }

  BoxError(BoxError&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  BoxError& operator=(BoxError&& o) noexcept {
    if (this != &o) {
      release();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  BoxError(const BoxError&) = delete;
  BoxError& operator=(const BoxError&) = delete;
  ~BoxError() { release(); }

  Error& operator*() const noexcept { return *p_; }
  Error* operator->() const noexcept { return p_; }
  Error* get() const noexcept { return p_; }

  template <class T>
  bool is() const noexcept {
    return p_->is<T>();
  }
  template <class T>
  const T* downcast_ref() const noexcept {
    return p_->downcast_ref<T>();
  }
  template <class T>
  T* downcast_mut() noexcept {
    return p_->downcast_mut<T>();
  }
  // The value moved out when it is a `T` (the block is released); otherwise the box back.
  template <class T>
  Result<T, BoxError> downcast() && {
    if (T* v = p_->downcast_mut<T>()) {
      T out(std::move(*v));
      release();
      return Ok(std::move(out));
    }
    return Err(std::move(*this));
  }

 private:
  explicit BoxError(Error* p) noexcept : p_(p) {}
  void release() noexcept {
    if (p_ != nullptr) delete p_;
    p_ = nullptr;
  }

  Error* p_;
};

static_assert(sizeof(BoxError) == sizeof(void*));

}  // namespace vrel::error

namespace vrel {

template <>
struct fmt::Display<error::StringError> {
  static fmt::Result fmt(const error::StringError& e, fmt::Formatter& f) {
    return fmt::Display<Str>::fmt(e.as_str(), f);
  }
};
template <>
struct fmt::Debug<error::StringError> {
  static fmt::Result fmt(const error::StringError& e, fmt::Formatter& f) { return fmt::Debug<Str>::fmt(e.as_str(), f); }
};
// A box formats as the error it holds.
template <>
struct fmt::Display<error::BoxError> {
  static fmt::Result fmt(const error::BoxError& e, fmt::Formatter& f) { return e->fmt_display(f); }
};
template <>
struct fmt::Debug<error::BoxError> {
  static fmt::Result fmt(const error::BoxError& e, fmt::Formatter& f) { return e->fmt_debug(f); }
};

}  // namespace vrel
