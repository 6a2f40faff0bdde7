// `io::Error` and `io::Result<T>`: how every operation that touches the operating system
// reports failure.
//
//   vrel::io::Result<vrel::usize> r = fd.read(buf);
//   if (r.is_err() && r.unwrap_err_unchecked().kind() == vrel::io::ErrorKind::Interrupted) retry();
//
// An error has one of three forms:
//   Os      a raw platform error number (`errno`), its kind computed on demand;
//   Simple  an `ErrorKind` alone (the implicit conversion from a kind);
//   Custom  a kind and an owned error object (`Error::new_`), in one heap record.
// The library's own fixed failures ("failed to write whole buffer", ...) are `Custom` errors
// made from constant texts. Display: the platform message + " (os error N)", the kind's text,
// or the inner error's display; Debug: `Os { code, kind, message }`, `Kind(..)`, or
// `Custom { kind, error }`.
//
// Ownership: an `Error` owns its `Custom` record; it is move-only, and a moved-from error is
// the `Simple` form of `Other`. `last_os_error` must run on the thread that saw the failure,
// before anything else can change `errno`. Errors may be sent and shared between threads.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/error/boxed.h"
#include "vrel/system/error/error.h"
#include "vrel/system/io/error_kind.h"

#include <type_traits>
#include <utility>

namespace vrel::io {

class Error;

template <class T>
using Result = vrel::Result<T, Error>;

namespace io_internal {
// The heap record of the `Custom` form, fields in this order.
struct Custom {
  error::BoxError error;
  ErrorKind kind;
};
}  // namespace io_internal

class VREL_API Error {
 public:
  using trivially_relocatable = void;

  // The `Simple` form.
  Error(ErrorKind kind) noexcept : tag_(Tag::Simple) { kind_ = kind; }

  // The `Custom` form: `error` is text (copied into a `StringError`), an error object or value
  // (boxed), or a `BoxError` (taken over).
  template <class E>
  static Error new_(ErrorKind kind, E&& error) {
    if constexpr (std::is_same_v<std::remove_cvref_t<E>, error::BoxError>) {
      return new_boxed(kind, std::move(error));
    } else {
      return new_boxed(kind, error::BoxError::from(std::forward<E>(error)));
    }
  }
  // The `Os` form with the calling thread's current `errno`.
  static Error last_os_error() noexcept;
  // The `Os` form with `code`.
  static Error from_raw_os_error(i32 code) noexcept {
    Error e;
    e.tag_ = Tag::Os;
    e.code_ = code;
    return e;
  }

  Error(Error&& o) noexcept : tag_(o.tag_) {
    payload_ = o.payload_;
    o.tag_ = Tag::Simple;
    o.kind_ = ErrorKind::Other;
  }
  Error& operator=(Error&& o) noexcept {
    if (this != &o) {
      release();
      tag_ = o.tag_;
      payload_ = o.payload_;
      o.tag_ = Tag::Simple;
      o.kind_ = ErrorKind::Other;
    }
    return *this;
  }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  ~Error() { release(); }

  // The error number of the `Os` form.
  Option<i32> raw_os_error() const noexcept {
    if (tag_ == Tag::Os) return code_;
    return None;
  }
  // The inner error object of the `Custom` form.
  Option<const error::Error&> get_ref() const noexcept {
    if (tag_ == Tag::Custom) return *custom_->error;
    return None;
  }
  Option<error::Error&> get_mut() noexcept {
    if (tag_ == Tag::Custom) return *custom_->error;
    return None;
  }
  // Consumes the error: the inner error object of the `Custom` form (its record is freed).
  Option<error::BoxError> into_inner() && {
    if (tag_ != Tag::Custom) return None;
    io_internal::Custom* c = custom_;
    tag_ = Tag::Simple;
    kind_ = ErrorKind::Other;
    Option<error::BoxError> out(std::move(c->error));
    drop_custom(c);
    return out;
  }

  // `Os`: the kind of its number; `Simple`: its kind; `Custom`: the stored kind.
  ErrorKind kind() const noexcept;

  // The error interface, as `io::Error` implements it: the kind's text (or the inner
  // error's description); the inner error's own source and cause (not the inner error).
  Str description() const noexcept;
  Option<const error::Error&> source() const noexcept;
  Option<const error::Error&> cause() const noexcept;

  // Which form this is (for the text forms and tests).
  bool is_os() const noexcept { return tag_ == Tag::Os; }
  bool is_simple() const noexcept { return tag_ == Tag::Simple; }
  bool is_custom() const noexcept { return tag_ == Tag::Custom; }

 private:
  friend struct fmt::Display<Error>;
  friend struct fmt::Debug<Error>;

  // Representation, two machine words: the form tag (word 0, low byte), then the payload
  // (word 1): the error number (`Os`), the kind (`Simple`) or the record pointer (`Custom`).
  enum class Tag : u8 { Os = 0, Simple = 1, Custom = 2 };

  Error() noexcept : tag_(Tag::Simple) { kind_ = ErrorKind::Other; }
  static Error new_boxed(ErrorKind kind, error::BoxError&& error);
  void release() noexcept {
    if (tag_ == Tag::Custom) drop_custom(custom_);
  }
  static void drop_custom(io_internal::Custom* c) noexcept;

  Tag tag_;
  union {
    i32 code_;
    ErrorKind kind_;
    io_internal::Custom* custom_;
    u64 payload_;
  };
};

static_assert(sizeof(Error) == 2 * sizeof(void*));

}  // namespace vrel::io

namespace vrel {
// The platform message + " (os error " + code + ")", the kind's description (padded), or the
// inner error's display.
template <>
struct fmt::Display<io::Error> {
  VREL_API static fmt::Result fmt(const io::Error& e, fmt::Formatter& f);
};
// Os { code: 2, kind: NotFound, message: "..." }, Kind(UnexpectedEof), or
// Custom { kind: InvalidInput, error: ... }.
template <>
struct fmt::Debug<io::Error> {
  VREL_API static fmt::Result fmt(const io::Error& e, fmt::Formatter& f);
};
}  // namespace vrel
