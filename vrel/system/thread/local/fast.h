// The per-thread slots behind `LocalKey`, kept in the platform's native thread-local storage.
//
//   static constinit thread_local vrel::thread::local::fast::Key<Cache> KEY{};
//   Cache* c = KEY.get<CacheDecl>();   // CacheDecl::init() makes the value; null once destroyed
//
// Callers use these through the declaration macros of "vrel/system/thread/local/local_key.h".
// A slot is constant-initialised and trivially destructible, so the host neither constructs
// nor destroys it: its value is created on first access and, for a type with a destructor,
// destroyed at thread exit through the per-thread destructor list. Access after that fails
// (null) and never creates the value again. A value without destructor is never destroyed and
// stays usable through the whole exit. The value type must be move-constructible: a re-entrant
// initialization (an initializer that reaches its own thread-local) replaces the value.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/sys/unix/thread_local_dtor.h"

#include <new>
#include <type_traits>
#include <utility>

// The library's own thread-locals live in a library loaded at start-up, so they can use the
// cheap static model; callers' may be in objects loaded later and keep the default.
#if defined(VREL_BUILDING_LIBRARY)
#define VREL_TLS_MODEL [[gnu::tls_model("initial-exec")]]
#else
#define VREL_TLS_MODEL
#endif

namespace vrel::thread::local::fast {

// The destructor state of a slot whose type has a destructor, one byte:
//   Unregistered (0)     no value, destructor not registered: the first access registers it;
//   Registered (1)       destructor registered; the value may or may not be present yet;
//   RunningOrHasRun (2)  the thread is destroying or has destroyed the value: final.
enum class DtorState : u8 { Unregistered = 0, Registered = 1, RunningOrHasRun = 2 };

// Value storage: the bytes of a `T` and whether they hold one. A plain byte array keeps the
// slot constant-initialised (all zero, in the zero-filled thread-local block) and trivially
// destructible.
template <class T>
struct Storage {
  alignas(T) unsigned char bytes[sizeof(T)] = {};

  T* ptr() noexcept { return std::launder(reinterpret_cast<T*>(bytes)); }
};

// Stores the initializer's value, replacing (and then destroying) a value that a re-entrant
// initialization stored meanwhile. Returns the slot's value.
template <class T, class Init>
T* emplace(Storage<T>& s, bool& some, Init init) {
  T value = init();
  T* p = s.ptr();
  if (!some) {
    ::new (static_cast<void*>(p)) T(std::move(value));
    some = true;
    return p;
  }
  // The old value dies after the slot holds the new one, so its destructor sees a whole slot.
  [[maybe_unused]] T old(std::move(*p));
  p->~T();
  ::new (static_cast<void*>(p)) T(std::move(value));
  return p;
}

template <class T, bool NEEDS_DROP = !std::is_trivially_destructible_v<T>>
class Key;

// A lazily initialised value with a destructor.
// Layout: the value bytes, `some_` (the value is present), `dtor_state_` (a DtorState).
// `some_` implies Registered.
template <class T>
class Key<T, true> {
  static_assert(std::is_move_constructible_v<T>, "a thread-local value must be move-constructible");

 public:
  constexpr Key() noexcept = default;

  template <class Decl>
  VREL_INLINE T* get() {
    // (Both paths end in the slot's own address, never in a pointer handed back from the
    // slow path, so that an inlined access reaches the value directly.)
    if (VREL_UNLIKELY(!some_) && try_initialize<Decl>() == nullptr) return nullptr;
    return inner_.ptr();
  }

  template <class Decl>
  VREL_COLD T* try_initialize() {
    switch (dtor_state_) {
      case DtorState::Unregistered:
        sys::unix::thread_local_dtor::register_dtor(this, &destroy_value);
        dtor_state_ = DtorState::Registered;
        break;
      case DtorState::Registered:
        break;  // re-entered from within the initializer
      case DtorState::RunningOrHasRun:
        return nullptr;
    }
    return emplace(inner_, some_, &Decl::init);
  }

  // The registered destructor. The value is marked absent and the state final before the
  // value's own destructor runs, so accesses made from it (or later) fail instead of touching
  // a dying value or creating a new one.
  static void destroy_value(void* slot) {
    auto* key = static_cast<Key*>(slot);
    bool had = key->some_;
    key->some_ = false;
    key->dtor_state_ = DtorState::RunningOrHasRun;
    if (had) key->inner_.ptr()->~T();
  }

  DtorState dtor_state() const noexcept { return dtor_state_; }

 private:
  Storage<T> inner_;
  bool some_ = false;
  DtorState dtor_state_ = DtorState::Unregistered;
};

// A lazily initialised value without destructor: nothing to register, nothing to track.
// Layout: the value bytes, `some_`.
template <class T>
class Key<T, false> {
  static_assert(std::is_move_constructible_v<T>, "a thread-local value must be move-constructible");

 public:
  constexpr Key() noexcept = default;

  template <class Decl>
  VREL_INLINE T* get() {
    if (VREL_UNLIKELY(!some_)) initialize<Decl>();
    return inner_.ptr();
  }

  template <class Decl>
  VREL_COLD T* initialize() {
    return emplace(inner_, some_, &Decl::init);
  }

 private:
  Storage<T> inner_;
  bool some_ = false;
};

// A value with a destructor and a constant initializer: no flag beyond the state, which is
// Registered exactly while the value is present. The constant is stored on first access,
// when the destructor is registered (no observable difference from a value that was there
// from the thread's start).
template <class T>
class ConstKey {
 public:
  constexpr ConstKey() noexcept = default;

  template <class Decl>
  VREL_INLINE T* get() {
    if (VREL_UNLIKELY(dtor_state_ != DtorState::Registered) && try_initialize<Decl>() == nullptr) return nullptr;
    return inner_.ptr();
  }

  template <class Decl>
  VREL_COLD T* try_initialize() {
    if (dtor_state_ == DtorState::RunningOrHasRun) return nullptr;
    sys::unix::thread_local_dtor::register_dtor(this, &destroy_value);
    T* p = ::new (static_cast<void*>(inner_.ptr())) T(Decl::init());
    dtor_state_ = DtorState::Registered;
    return p;
  }

  static void destroy_value(void* slot) {
    auto* key = static_cast<ConstKey*>(slot);
    bool had = key->dtor_state_ == DtorState::Registered;
    key->dtor_state_ = DtorState::RunningOrHasRun;
    if (had) key->inner_.ptr()->~T();
  }

 private:
  Storage<T> inner_;
  DtorState dtor_state_ = DtorState::Unregistered;
};

// The accessors the declaration macros store in a `LocalKey`. `Decl` is the declaration's own
// type (a type, not a function, so that declarations at block scope work): `Decl::Type` is
// the value type and `Decl::init()` makes the value (for the constant form, `Decl::Init` is
// also the initializer as a literal callable type). Each declaration gets its own slot.
template <class Decl>
typename Decl::Type* lazy_get() {
  using T = typename Decl::Type;
  VREL_TLS_MODEL static constinit thread_local Key<T> KEY{};
  return KEY.template get<Decl>();
}

template <class Decl>
typename Decl::Type* const_get() {
  using T = typename Decl::Type;
  if constexpr (std::is_trivially_destructible_v<T>) {
    // Nothing to destroy: the value is the thread-local itself, there from the thread's start.
    VREL_TLS_MODEL static constinit thread_local T VAL = typename Decl::Init{}();
    return &VAL;
  } else {
    VREL_TLS_MODEL static constinit thread_local ConstKey<T> KEY{};
    return KEY.template get<Decl>();
  }
}

}  // namespace vrel::thread::local::fast
