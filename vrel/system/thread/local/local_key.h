// Thread-local values: `LocalKey`, its declaration macros, and `AccessError`.
//
//   VREL_THREAD_LOCAL(COUNTER, vrel::u64, 0);
//   COUNTER.with([](vrel::u64& n) { ++n; });   // this thread's own counter
//
// A declared thread-local is created on each thread's first access, from its initializer,
// and, when its type has a destructor, destroyed when that thread exits (the main thread's at
// process exit), in the order the values were first accessed: a destructor may still use a
// value first accessed later than its own, but not one accessed earlier. Access during or
// after the value's destruction fails: `with` panics with "cannot access a Thread Local
// Storage value during or after destruction: AccessError", `try_with` returns `AccessError`;
// the value is never created again on that thread. A value whose type has no destructor is
// never destroyed and stays usable through the whole exit.
//
// Declarations, at namespace, class or block scope (the key is a static constant, usable from
// lambdas without capture; the value type must be move-constructible and, being a macro
// argument, spelled without top-level commas):
//   VREL_THREAD_LOCAL(NAME, Type, initializer...)        lazily initialised on first access
//   VREL_THREAD_LOCAL_CONST(NAME, Type, initializer...)  the initializer is a constant
//     expression (checked by the compiler for a type without destructor): no "initialised
//     yet" check, and for a type without destructor the access is a plain native
//     thread-local access.
// The callable given to `with` receives the value by reference; nothing else in another
// thread can reach it, and no lock is taken. Each declaration is its own thread-local within
// the program or shared library that instantiates it: the library keeps its own declarations
// in its sources and offers functions to reach them.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/thread/local/fast.h"

#include <type_traits>
#include <utility>

namespace vrel::thread {

// The value was already destroyed on this thread (or is being destroyed).
struct AccessError {
  constexpr bool operator==(const AccessError&) const = default;
};

namespace thread_internal {
// The caller's position, computed at compile time. (A plain `Location` default argument is
// built at run time by some compilers, measuring the file name on every access; `with` sits
// on hot paths and must cost no more than the access itself.)
struct CallerLocation {
  Location loc;
  consteval CallerLocation(Location l = {}) noexcept : loc(l) {}
};

// "cannot access a Thread Local Storage value during or after destruction: AccessError", at
// the given position. (Taken apart so that the hot path never stores a `Location`: its
// constant pieces travel in registers into the cold call.)
[[noreturn]] VREL_COLD VREL_API void panic_access_error(const char* file, usize file_len, u32 line, u32 col);
}  // namespace thread_internal

template <class T>
class LocalKey {
 public:
  // The address of this thread's value, created first if need be; null when the value is
  // being or has been destroyed.
  using Accessor = T* (*)();

  constexpr explicit LocalKey(Accessor inner) noexcept : inner_(inner) {}
  LocalKey(const LocalKey&) = delete;
  LocalKey& operator=(const LocalKey&) = delete;

  // f(value); panics when the value is unavailable.
  template <class F>
  VREL_INLINE decltype(auto) with(F&& f, thread_internal::CallerLocation caller = {}) const {
    T* value = inner_();
    if (VREL_UNLIKELY(value == nullptr))
      thread_internal::panic_access_error(caller.loc.file().data(), caller.loc.file().len(), caller.loc.line(),
                                         caller.loc.column());
    return std::forward<F>(f)(*value);
  }

  // Ok(f(value)) (Ok() for a callable returning nothing), or AccessError.
  template <class F, class R = std::decay_t<std::invoke_result_t<F, T&>>>
  VREL_INLINE auto try_with(F&& f) const -> Result<std::conditional_t<std::is_void_v<R>, Unit, R>, AccessError> {
    T* value = inner_();
    if (VREL_UNLIKELY(value == nullptr)) return Err(AccessError{});
    if constexpr (std::is_void_v<R>) {
      std::forward<F>(f)(*value);
      return Ok();
    } else {
      return Ok(std::forward<F>(f)(*value));
    }
  }

 private:
  Accessor inner_;
};

}  // namespace vrel::thread

// `Display`: "already destroyed". `Debug`: AccessError.
template <>
struct vrel::fmt::Display<vrel::thread::AccessError> {
  VREL_API static fmt::Result fmt(const thread::AccessError& e, fmt::Formatter& f);
};
template <>
struct vrel::fmt::Debug<vrel::thread::AccessError> {
  VREL_API static fmt::Result fmt(const thread::AccessError& e, fmt::Formatter& f);
};

#define VREL_THREAD_LOCAL(NAME, TYPE, ...)        \
  struct VrelThreadLocal_##NAME {                 \
    using Type = TYPE;                            \
    static Type init() { return __VA_ARGS__; }    \
  };                                              \
  static constexpr ::vrel::thread::LocalKey<TYPE> NAME { \
    &::vrel::thread::local::fast::lazy_get<VrelThreadLocal_##NAME> \
  }

// (The initializer is a lambda so that it may be evaluated as a constant where that is needed,
// for types without destructor, while a type whose destructor is not constexpr can use the
// same form; a function template would do it too, but a class at block scope cannot have one.)
#define VREL_THREAD_LOCAL_CONST(NAME, TYPE, ...)                                       \
  struct VrelThreadLocal_##NAME {                                                      \
    using Type = TYPE;                                                                 \
    using Init [[maybe_unused]] = decltype([]() -> TYPE { return __VA_ARGS__; });      \
    static Type init() { return Init{}(); }                                            \
  };                                                                                   \
  static constexpr ::vrel::thread::LocalKey<TYPE> NAME {                                      \
    &::vrel::thread::local::fast::const_get<VrelThreadLocal_##NAME>                    \
  }
