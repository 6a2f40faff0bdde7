// `Mutex<T>`: mutual exclusion around a value, with poisoning; `MutexGuard<T>`, the access it
// grants.
//
//   vrel::sync::Mutex<vrel::u64> hits(0);
//   { auto g = hits.lock().unwrap();   ++*g; }   // unlocked when `g` goes out of scope
//
// The value is reachable only through a guard. `lock` blocks until the lock is free; `try_lock`
// never blocks (`TryLockError::would_block()` when the lock is held, by anyone, this thread
// included). A second `lock` by the thread holding the guard hangs. Guards release on scope
// exit, also while a panic unwinds through them, and then poison the mutex (see "poison.h"):
// later `lock`s still get the guard, inside a `PoisonError`; `unwrap` on that panics with
// "called `Result::unwrap()` on an `Err` value: \"PoisonError { inner: .. }\"".
//
// The platform mutex lives in a heap block of its own (`MovableMutex`), so a `Mutex` may be
// moved, though only while nobody holds it; a moved-from `Mutex` may only be destroyed.
// Creating one allocates. Guards must be released on the thread that took them. `Debug` shows
// Mutex { data: <value>, poisoned: false, .. }, with <locked> in place of the value while the
// lock cannot be taken at once.
#pragma once

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/movable_mutex.h"
#include "vrel/system/sync/poison.h"

#include <type_traits>
#include <utility>

namespace vrel::sync {

template <class T>
class MutexGuard;
class Condvar;

template <class T>
class Mutex {
 public:
  Mutex()
    requires std::is_default_constructible_v<T>
      : data_() {}
  explicit Mutex(T value) : data_(std::move(value)) {}
  // The value made in place from `args`.
  template <class... A>
  explicit Mutex(std::in_place_t, A&&... args) : data_(std::forward<A>(args)...) {}
  static Mutex new_(T value) { return Mutex(std::move(value)); }

  Mutex(Mutex&& o) noexcept(std::is_nothrow_move_constructible_v<T>) = default;
  Mutex& operator=(Mutex&&) = delete;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Blocks until the lock is free, then takes it.
  LockResult<MutexGuard<T>> lock() const {
    inner_.raw_lock();
    return MutexGuard<T>::make(*this);
  }

  // Takes the lock if it is free.
  TryLockResult<MutexGuard<T>> try_lock() const {
    if (!inner_.try_lock()) return Err(TryLockError<MutexGuard<T>>::would_block());
    LockResult<MutexGuard<T>> r = MutexGuard<T>::make(*this);
    if (VREL_LIKELY(r.is_ok())) return Ok(std::move(r).unwrap_unchecked());
    return Err(TryLockError<MutexGuard<T>>(std::move(r).unwrap_err_unchecked()));
  }

  // Whether a guard was ever released by unwinding. (Another thread may poison it right after.)
  bool is_poisoned() const noexcept { return poison_.get(); }

  // The value, taken out of the mutex (inside a `PoisonError` when poisoned).
  LockResult<T> into_inner() && {
    if (VREL_UNLIKELY(poison_.get())) return Err(PoisonError<T>(std::move(data_)));
    return Ok(std::move(data_));
  }

  // The value, through exclusive access to the mutex itself: no locking needed.
  LockResult<T*> get_mut() noexcept {
    if (VREL_UNLIKELY(poison_.get())) return Err(PoisonError<T*>(&data_));
    return Ok(&data_);
  }

 private:
  friend class MutexGuard<T>;
  friend class Condvar;

  MovableMutex inner_;
  poison::Flag poison_;
  mutable T data_;
};

template <class T>
class [[nodiscard]] MutexGuard {
 public:
  MutexGuard(MutexGuard&& o) noexcept : lock_(std::exchange(o.lock_, nullptr)), poison_(o.poison_) {}
  // Releases the lock held so far, then holds `o`'s.
  MutexGuard& operator=(MutexGuard&& o) noexcept {
    if (this != &o) {
      if (lock_ != nullptr) release();
      lock_ = std::exchange(o.lock_, nullptr);
      poison_ = o.poison_;
    }
    return *this;
  }
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;
  ~MutexGuard() {
    if (lock_ != nullptr) release();
  }

  T& operator*() const noexcept { return lock_->data_; }
  T* operator->() const noexcept { return &lock_->data_; }

 private:
  friend class Mutex<T>;
  friend class Condvar;

  MutexGuard(const Mutex<T>& m, poison::Guard g) noexcept : lock_(&m), poison_(g) {}

  static LockResult<MutexGuard> make(const Mutex<T>& m) noexcept {
    const poison::Guard g = poison::Guard::take();
    if (VREL_UNLIKELY(m.poison_.get())) return Err(PoisonError<MutexGuard>(MutexGuard(m, g)));
    return Ok(MutexGuard(m, g));
  }

  void release() noexcept {
    lock_->poison_.done(poison_);
    lock_->inner_.raw_unlock();
  }

  const Mutex<T>* lock_;
  poison::Guard poison_;
};

namespace mutex_internal {
// Shown in place of data that cannot be had without waiting.
struct LockedPlaceholder {};
}  // namespace mutex_internal

}  // namespace vrel::sync

namespace vrel::fmt {

template <>
struct Debug<sync::mutex_internal::LockedPlaceholder> {
  static Result fmt(const sync::mutex_internal::LockedPlaceholder&, Formatter& f) { return f.write_str("<locked>"); }
};

template <class T>
  requires Implements<Debug, T>
struct Debug<sync::Mutex<T>> {
  static Result fmt(const sync::Mutex<T>& m, Formatter& f) {
    DebugStruct d = f.debug_struct("Mutex");
    sync::TryLockResult<sync::MutexGuard<T>> r = m.try_lock();
    if (r.is_ok()) {
      d.field("data", *r.unwrap_unchecked());
    } else if (r.unwrap_err_unchecked().is_poisoned()) {
      d.field("data", *r.unwrap_err_unchecked().poisoned()->get_ref());
    } else {
      d.field("data", sync::mutex_internal::LockedPlaceholder{});
    }
    const bool poisoned = m.is_poisoned();
    d.field("poisoned", poisoned);
    return d.finish_non_exhaustive();
  }
};

template <class T>
  requires Implements<Debug, T>
struct Debug<sync::MutexGuard<T>> {
  static Result fmt(const sync::MutexGuard<T>& g, Formatter& f) { return Debug<T>::fmt(*g, f); }
};
template <class T>
  requires Implements<Display, T>
struct Display<sync::MutexGuard<T>> {
  static Result fmt(const sync::MutexGuard<T>& g, Formatter& f) { return Display<T>::fmt(*g, f); }
};

}  // namespace vrel::fmt
