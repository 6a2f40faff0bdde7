// `RwLock<T>`: many readers or one writer around a value, with poisoning; its read and write
// guards.
//
//   vrel::sync::RwLock<Config> cfg(load());
//   { auto r = cfg.read().unwrap();   use(*r); }   { auto w = cfg.write().unwrap();   w->port = 80; }
//
// `read` blocks while a writer holds the lock; `write` blocks while anyone holds it; the
// `try_` forms never block (`TryLockError::would_block()`). Which of waiting readers and
// writers goes first is the platform's choice. A thread's own deadlocks panic instead of
// hanging: a read lock while it holds the write lock ("rwlock read lock would result in
// deadlock"), the write lock while it holds a read or the write lock ("rwlock write lock would
// result in deadlock"); too many readers panic with "rwlock maximum reader count exceeded".
// A write guard released by unwinding poisons the lock (see "poison.h"); a read guard cannot
// leave the value half-changed and never poisons it. Later locks, read or write, still get
// their guard, inside a `PoisonError`.
//
// The platform lock lives in a heap block of its own (`MovableRWLock`), so an `RwLock` may be
// moved while nobody holds it; a moved-from one may only be destroyed. Creating one allocates.
// Guards must be released on the thread that took them. `Debug` shows
// RwLock { data: <value>, poisoned: false, .. }, with <locked> while a writer holds it.
#pragma once

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/mutex.h"
#include "vrel/system/sync/poison.h"
#include "vrel/system/sys/unix/rwlock.h"

#include <type_traits>
#include <utility>

namespace vrel::sync {

// A platform read-write lock in a heap block of its own. Moving leaves the source empty.
class VREL_API MovableRWLock {
 public:
  MovableRWLock();
  MovableRWLock(MovableRWLock&& o) noexcept : l_(std::exchange(o.l_, nullptr)) {}
  MovableRWLock& operator=(MovableRWLock&&) = delete;
  MovableRWLock(const MovableRWLock&) = delete;
  MovableRWLock& operator=(const MovableRWLock&) = delete;
  ~MovableRWLock() {
    if (l_ != nullptr) release(l_);
  }

  sys::unix::RWLock& raw() const noexcept { return *l_; }

 private:
  static void release(sys::unix::RWLock* l) noexcept;

  sys::unix::RWLock* l_;
};

template <class T>
class RwLockReadGuard;
template <class T>
class RwLockWriteGuard;

template <class T>
class RwLock {
 public:
  RwLock()
    requires std::is_default_constructible_v<T>
      : data_() {}
  explicit RwLock(T value) : data_(std::move(value)) {}
  template <class... A>
  explicit RwLock(std::in_place_t, A&&... args) : data_(std::forward<A>(args)...) {}
  static RwLock new_(T value) { return RwLock(std::move(value)); }

  RwLock(RwLock&& o) noexcept(std::is_nothrow_move_constructible_v<T>) = default;
  RwLock& operator=(RwLock&&) = delete;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  LockResult<RwLockReadGuard<T>> read(Location loc = {}) const {
    inner_.raw().read(loc);
    return RwLockReadGuard<T>::make(*this);
  }
  TryLockResult<RwLockReadGuard<T>> try_read() const {
    if (!inner_.raw().try_read()) return Err(TryLockError<RwLockReadGuard<T>>::would_block());
    return to_try(RwLockReadGuard<T>::make(*this));
  }
  LockResult<RwLockWriteGuard<T>> write(Location loc = {}) const {
    inner_.raw().write(loc);
    return RwLockWriteGuard<T>::make(*this);
  }
  TryLockResult<RwLockWriteGuard<T>> try_write() const {
    if (!inner_.raw().try_write()) return Err(TryLockError<RwLockWriteGuard<T>>::would_block());
    return to_try(RwLockWriteGuard<T>::make(*this));
  }

  bool is_poisoned() const noexcept { return poison_.get(); }

  LockResult<T> into_inner() && {
    if (VREL_UNLIKELY(poison_.get())) return Err(PoisonError<T>(std::move(data_)));
    return Ok(std::move(data_));
  }
  LockResult<T*> get_mut() noexcept {
    if (VREL_UNLIKELY(poison_.get())) return Err(PoisonError<T*>(&data_));
    return Ok(&data_);
  }

 private:
  friend class RwLockReadGuard<T>;
  friend class RwLockWriteGuard<T>;

  template <class G>
  static TryLockResult<G> to_try(LockResult<G>&& r) {
    if (VREL_LIKELY(r.is_ok())) return Ok(std::move(r).unwrap_unchecked());
    return Err(TryLockError<G>(std::move(r).unwrap_err_unchecked()));
  }

  MovableRWLock inner_;
  poison::Flag poison_;
  mutable T data_;
};

template <class T>
class [[nodiscard]] RwLockReadGuard {
 public:
  RwLockReadGuard(RwLockReadGuard&& o) noexcept : lock_(std::exchange(o.lock_, nullptr)) {}
  RwLockReadGuard& operator=(RwLockReadGuard&&) = delete;
  RwLockReadGuard(const RwLockReadGuard&) = delete;
  RwLockReadGuard& operator=(const RwLockReadGuard&) = delete;
  ~RwLockReadGuard() {
    if (lock_ != nullptr) lock_->inner_.raw().read_unlock();
  }

  const T& operator*() const noexcept { return lock_->data_; }
  const T* operator->() const noexcept { return &lock_->data_; }

 private:
  friend class RwLock<T>;
  explicit RwLockReadGuard(const RwLock<T>& l) noexcept : lock_(&l) {}

  static LockResult<RwLockReadGuard> make(const RwLock<T>& l) noexcept {
    if (VREL_UNLIKELY(l.poison_.get())) return Err(PoisonError<RwLockReadGuard>(RwLockReadGuard(l)));
    return Ok(RwLockReadGuard(l));
  }

  const RwLock<T>* lock_;
};

template <class T>
class [[nodiscard]] RwLockWriteGuard {
 public:
  RwLockWriteGuard(RwLockWriteGuard&& o) noexcept : lock_(std::exchange(o.lock_, nullptr)), poison_(o.poison_) {}
  RwLockWriteGuard& operator=(RwLockWriteGuard&&) = delete;
  RwLockWriteGuard(const RwLockWriteGuard&) = delete;
  RwLockWriteGuard& operator=(const RwLockWriteGuard&) = delete;
  ~RwLockWriteGuard() {
    if (lock_ != nullptr) {
      lock_->poison_.done(poison_);
      lock_->inner_.raw().write_unlock();
    }
  }

  T& operator*() const noexcept { return lock_->data_; }
  T* operator->() const noexcept { return &lock_->data_; }

 private:
  friend class RwLock<T>;
  RwLockWriteGuard(const RwLock<T>& l, poison::Guard g) noexcept : lock_(&l), poison_(g) {}

  static LockResult<RwLockWriteGuard> make(const RwLock<T>& l) noexcept {
    const poison::Guard g = poison::Guard::take();
    if (VREL_UNLIKELY(l.poison_.get())) return Err(PoisonError<RwLockWriteGuard>(RwLockWriteGuard(l, g)));
    return Ok(RwLockWriteGuard(l, g));
  }

  const RwLock<T>* lock_;
  poison::Guard poison_;
};

}  // namespace vrel::sync

namespace vrel::fmt {

template <class T>
  requires Implements<Debug, T>
struct Debug<sync::RwLock<T>> {
  static Result fmt(const sync::RwLock<T>& l, Formatter& f) {
    DebugStruct d = f.debug_struct("RwLock");
    sync::TryLockResult<sync::RwLockReadGuard<T>> r = l.try_read();
    if (r.is_ok()) {
      d.field("data", *r.unwrap_unchecked());
    } else if (r.unwrap_err_unchecked().is_poisoned()) {
      d.field("data", *r.unwrap_err_unchecked().poisoned()->get_ref());
    } else {
      d.field("data", sync::mutex_internal::LockedPlaceholder{});
    }
    const bool poisoned = l.is_poisoned();
    d.field("poisoned", poisoned);
    return d.finish_non_exhaustive();
  }
};

template <class T>
  requires Implements<Debug, T>
struct Debug<sync::RwLockReadGuard<T>> {
  static Result fmt(const sync::RwLockReadGuard<T>& g, Formatter& f) { return Debug<T>::fmt(*g, f); }
};
template <class T>
  requires Implements<Debug, T>
struct Debug<sync::RwLockWriteGuard<T>> {
  static Result fmt(const sync::RwLockWriteGuard<T>& g, Formatter& f) { return Debug<T>::fmt(*g, f); }
};

}  // namespace vrel::fmt
