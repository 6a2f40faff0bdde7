// The payload holders a panic hands to the hook and the unwinder (`BoxMeUp` implementations):
// how the value a panic carries is borrowed for the report and moved onto the heap only when
// unwinding starts.
//
//   vrel::panicking::StrPanicPayload p{"boom"};
//   vrel::BoxMeUp b = vrel::BoxMeUp::of(p);   b.get();   b.take_box();
//
// A holder lives on the panicking thread's stack for the whole panic; `get` may be called
// before `take_box`, which is called at most once.
//   StrPanicPayload      a constant text view; boxes a copy of the view (a `Str` payload).
//   PanicPayload         a format request (the panic handler's); formats it into a `String` on
//                        first use (a failing formatting function leaves what was written so
//                        far) and moves that `String` out, leaving an empty one (a `String`
//                        payload).
//   BeginPanicPayload<T> `begin_panic`'s: a value of the panic's own type; moves it into the
//                        box. Using it after it was taken ends the process (`process::abort`).
//   RewrapBox            an already-owned payload (a resumed panic); hands it out and keeps
//                        an owned empty value in its place.
#pragma once

#include "vrel/alloc/any_box.h"
#include "vrel/alloc/string.h"
#include "vrel/core/any.h"
#include "vrel/core/fmt/arguments.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/box_me_up.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

#include <utility>

namespace vrel::panicking {

struct StrPanicPayload {
  Str msg;

  RawAnyBox take_box() { return AnyBox::make(msg).into_raw(); }
  AnyRef get() { return AnyRef::of(msg); }
};

class VREL_API PanicPayload {
 public:
  explicit PanicPayload(const fmt::Arguments& inner) noexcept : inner_(&inner) {}

  RawAnyBox take_box();
  AnyRef get();

 private:
  String& fill();

  const fmt::Arguments* inner_;
  Option<String> string_;
};

namespace payload_internal {
// Taking or borrowing a `BeginPanicPayload` twice: there is nothing left to report or raise.
[[noreturn]] VREL_COLD VREL_API void payload_gone() noexcept;
}  // namespace payload_internal

template <class T>
class BeginPanicPayload {
 public:
  explicit BeginPanicPayload(T value) : inner_(Some(std::move(value))) {}

  RawAnyBox take_box() {
    if (VREL_UNLIKELY(!inner_.is_some())) payload_internal::payload_gone();
    return AnyBox::make(*inner_.take()).into_raw();
  }
  AnyRef get() {
    if (VREL_UNLIKELY(!inner_.is_some())) payload_internal::payload_gone();
    return AnyRef::of(*inner_);
  }

 private:
  Option<T> inner_;
};

class VREL_API RewrapBox {
 public:
  explicit RewrapBox(AnyBox payload) noexcept : inner_(std::move(payload).into_raw()) {}
  RewrapBox(const RewrapBox&) = delete;
  RewrapBox& operator=(const RewrapBox&) = delete;
  ~RewrapBox() { AnyBox::release(inner_); }

  RawAnyBox take_box() noexcept;
  AnyRef get() noexcept { return inner_.as_ref(); }

 private:
  RawAnyBox inner_;
};

}  // namespace vrel::panicking
