// `try_call`: runs a callable and catches a panic that unwinds out of it.
//
//   vrel::Result<int, vrel::AnyBox> r = vrel::panicking::try_call([&] { return risky(); });
//   if (r.is_err()) { const vrel::Str* msg = r.unwrap_err_unchecked().downcast_ref<vrel::Str>(); }
//
// The result is the callable's value (`Unit` for a callable that returns nothing), or the
// panic's payload; after a caught panic this thread no longer counts as panicking. Destructors
// of the frames between the panic and this call run on the way.
// The callable's own frames must let a panic through: a `noexcept` function on the way ends the
// process, as does a C++ `catch (...)` that swallows the panic ("Vrel panics must be rethrown");
// a C++ exception that reaches this catch point ends it too ("Vrel cannot catch foreign
// exceptions"). When nothing panics, the cost is the call through the catch frame
// `__vrel_try` (declared in the C view).
#pragma once

#include "vrel/abi.h"
#include "vrel/alloc/any_box.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/box_me_up.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"

#include <new>
#include <type_traits>
#include <utility>

namespace vrel::panicking {

// The catch path's one exit: the payload of the exception object that a catch point received,
// with the panic counted as over on this thread (`panicking::try_cleanup`).
VREL_API RawAnyBox catch_cleanup(void* exception);

namespace try_call_internal {

template <class R>
using Output = std::conditional_t<std::is_void_v<R>, Unit, R>;

// How the frame holds the callable: a temporary closure of at most two words that is
// trivially copyable travels inside the frame, so the callee reaches its captures with one
// dependent load fewer; anything else is referred to (an lvalue's state stays the caller's).
template <class F, bool BY_VALUE>
struct Callee {
  F* f;
  explicit Callee(F& fn) noexcept : f(&fn) {}
  F& get() noexcept { return *f; }
};
template <class F>
struct Callee<F, true> {
  F f;
  explicit Callee(F& fn) noexcept : f(fn) {}
  F& get() noexcept { return f; }
};

template <class Arg>
inline constexpr bool CARRY_BY_VALUE = !std::is_lvalue_reference_v<Arg> &&
                                       std::is_trivially_copyable_v<std::remove_reference_t<Arg>> &&
                                       sizeof(std::remove_reference_t<Arg>) <= 2 * sizeof(void*);

template <class C, class T>
struct Frame {
  C callee;
  union {
    T value;
    RawAnyBox payload;
  };
  explicit Frame(C c) noexcept : callee(c) {}
  ~Frame() {}
};

template <class C, class T>
void body(void* p) {
  auto* frame = static_cast<Frame<C, T>*>(p);
  if constexpr (std::is_void_v<decltype(frame->callee.get()())>) {
    frame->callee.get()();
    ::new (static_cast<void*>(&frame->value)) T();
  } else {
    ::new (static_cast<void*>(&frame->value)) T(frame->callee.get()());
  }
}

template <class C, class T>
void on_catch(void* p, void* exception) {
  static_cast<Frame<C, T>*>(p)->payload = catch_cleanup(exception);
}

}  // namespace try_call_internal

template <class F>
auto try_call(F&& f) -> Result<try_call_internal::Output<std::invoke_result_t<F&>>, AnyBox> {
  using namespace try_call_internal;
  using Fn = std::remove_reference_t<F>;
  using T = Output<std::invoke_result_t<F&>>;
  using C = Callee<Fn, CARRY_BY_VALUE<F>>;
  static_assert(!std::is_reference_v<T>, "try_call: return a pointer instead of a reference");
  Frame<C, T> frame{C(f)};
  if (VREL_LIKELY(__vrel_try(&body<C, T>, &frame, &on_catch<C, T>) == 0)) {
    Result<T, AnyBox> r = Ok(std::move(frame.value));
    frame.value.~T();
    return r;
  }
  return Err(AnyBox::from_raw(frame.payload));
}

}  // namespace vrel::panicking
