// Weak platform symbols: a function the running system may or may not offer, found by name at
// run time, so that the library can use it where it exists and fall back where it does not.
//
//   static constinit vrel::sys::unix::weak::Weak<int(void*, vrel::usize)> GETENTROPY("getentropy");
//   if (auto f = GETENTROPY.get()) f(buf, 16); else read_the_device();
//
// The name is looked up once, on first use, with `dlsym` in the default scope (the program and
// every library it has loaded), and the address is cached: the cache starts as 1, "not looked
// up yet"; afterwards it holds the address or 0, "absent". A name given as a character array
// must have exactly one NUL, its last byte (a string literal does); any other name is absent
// without a lookup. Concurrent first uses may both look the name up and store the same result:
// the cache is a relaxed atomic word, the lookup itself cannot fail differently twice. Nothing
// blocks, allocates or panics. `preset` fixes the answer without a lookup, for a process that
// must behave as on a system that lacks (or has another form of) the symbol.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <atomic>

namespace vrel::sys::unix::unix_internal {
// The address of `name` (`len` bytes, NUL included) in the default scope, or 0.
VREL_API usize fetch_symbol(const char* name, usize len) noexcept;
}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix::weak {

template <class F>
class Weak;

template <class R, class... A>
class Weak<R(A...)> {
 public:
  using Fn = R (*)(A...);

  template <usize N>
  constexpr explicit Weak(const char (&name)[N]) noexcept : name_(name), len_(N) {}
  // A name of `len` bytes whose last byte must be its only NUL.
  constexpr Weak(const char* name, usize len) noexcept : name_(name), len_(len) {}

  Weak(const Weak&) = delete;
  Weak& operator=(const Weak&) = delete;

  // The function, or null when the system lacks it.
  VREL_INLINE Fn get() const noexcept {
    usize a = addr_.load(std::memory_order_relaxed);
    if (VREL_UNLIKELY(a == UNRESOLVED)) a = resolve();
    return reinterpret_cast<Fn>(a);
  }

  // From now on `get` answers `f` (null: absent) without looking.
  void preset(Fn f) noexcept { addr_.store(reinterpret_cast<usize>(f), std::memory_order_relaxed); }

 private:
  static constexpr usize UNRESOLVED = 1;

  VREL_NOINLINE usize resolve() const noexcept {
    const usize a = unix_internal::fetch_symbol(name_, len_);
    addr_.store(a, std::memory_order_relaxed);
    return a;
  }

  const char* name_;
  usize len_;
  mutable std::atomic<usize> addr_{UNRESOLVED};
};

}  // namespace vrel::sys::unix::weak
