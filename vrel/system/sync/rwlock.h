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
// A guard released by unwinding, read or write, poisons the lock (see "poison.h"): a reader that
// panics may have seen the value break an invariant that its panic reports. Later locks, read
// or write, still get their guard, inside a `PoisonError`.
//
// The platform lock, the poison flag and the value live together in one heap block that starts
// a cache line (see "internal/lock_block.h"), so the lock never moves: an `RwLock` is one
// pointer and may be moved while nobody holds it; a moved-from one may only be destroyed.
// Creating one allocates.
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
#include "vrel/system/sync/internal/lock_block.h"
#include "vrel/system/sync/mutex.h"
#include "vrel/system/sync/poison.h"
#include "vrel/system/sys/unix/rwlock.h"

#include <type_traits>
#include <utility>

namespace vrel::sync {

namespace sync_internal {
template <class T>
using RwLockBlock = Block<sys::unix::RWLock, T>;

// A read guard's release, beyond its common case.
[[gnu::noinline]] inline void release_read(sys::unix::RWLock& raw, const poison::Flag& flag, poison::Guard g) noexcept {
  flag.done(g);
  raw.read_unlock();
}
}  // namespace sync_internal

template <class T>
class RwLockReadGuard;
template <class T>
class RwLockWriteGuard;

template <class T>
class RwLock : public sync_internal::Shell<sys::unix::RWLock, T> {
  using Shell = sync_internal::Shell<sys::unix::RWLock, T>;

 public:
  using Shell::Shell;
  static RwLock new_(T value) { return RwLock(std::move(value)); }

  VREL_INLINE LockResult<RwLockReadGuard<T>> read(Location loc = {}) const {
    this->b_->raw.read(loc);
    return RwLockReadGuard<T>::make(*this->b_);
  }
  TryLockResult<RwLockReadGuard<T>> try_read() const {
    if (!this->b_->raw.try_read()) return Err(TryLockError<RwLockReadGuard<T>>::would_block());
    return to_try(RwLockReadGuard<T>::make(*this->b_));
  }
  LockResult<RwLockWriteGuard<T>> write(Location loc = {}) const {
    this->b_->raw.write(loc);
    return RwLockWriteGuard<T>::make(*this->b_);
  }
  TryLockResult<RwLockWriteGuard<T>> try_write() const {
    if (!this->b_->raw.try_write()) return Err(TryLockError<RwLockWriteGuard<T>>::would_block());
    return to_try(RwLockWriteGuard<T>::make(*this->b_));
  }

 private:
  template <class G>
  static TryLockResult<G> to_try(LockResult<G>&& r) {
    if (VREL_LIKELY(r.is_ok())) return Ok(std::move(r).unwrap_unchecked());
    return Err(TryLockError<G>(std::move(r).unwrap_err_unchecked()));
  }
};

template <class T>
class [[nodiscard]] RwLockReadGuard {
 public:
  RwLockReadGuard(RwLockReadGuard&& o) noexcept : b_(std::exchange(o.b_, nullptr)), poison_(o.poison_) {}
  RwLockReadGuard& operator=(RwLockReadGuard&&) = delete;
  RwLockReadGuard(const RwLockReadGuard&) = delete;
  RwLockReadGuard& operator=(const RwLockReadGuard&) = delete;
  // (The common case, nobody panicking and this lock in the first entry of the thread's read
  // record, is one test; everything else is one call, so that compilers inline the release
  // wherever a guard dies, also inside the result that held it.)
  ~RwLockReadGuard() {
    if (b_ != nullptr) {
      if (VREL_LIKELY(poison::Flag::done_is_idle()) && VREL_LIKELY(b_->raw.read_unlock_if_only())) return;
      sync_internal::release_read(b_->raw, b_->poison, poison_);
    }
  }

  const T& operator*() const noexcept { return b_->data; }
  const T* operator->() const noexcept { return &b_->data; }

 private:
  friend class RwLock<T>;
  using Block = sync_internal::RwLockBlock<T>;
  RwLockReadGuard(Block& b, poison::Guard g) noexcept : b_(&b), poison_(g) {}

  static LockResult<RwLockReadGuard> make(Block& b) noexcept {
    const poison::Guard g = poison::Guard::take();
    if (VREL_UNLIKELY(b.poison.get())) return Err(PoisonError<RwLockReadGuard>(RwLockReadGuard(b, g)));
    return Ok(RwLockReadGuard(b, g));
  }

  Block* b_;
  poison::Guard poison_;
};

template <class T>
class [[nodiscard]] RwLockWriteGuard {
 public:
  RwLockWriteGuard(RwLockWriteGuard&& o) noexcept : b_(std::exchange(o.b_, nullptr)), poison_(o.poison_) {}
  RwLockWriteGuard& operator=(RwLockWriteGuard&&) = delete;
  RwLockWriteGuard(const RwLockWriteGuard&) = delete;
  RwLockWriteGuard& operator=(const RwLockWriteGuard&) = delete;
  ~RwLockWriteGuard() {
    if (b_ != nullptr) {
      b_->poison.done(poison_);
      b_->raw.write_unlock();
    }
  }

  T& operator*() const noexcept { return b_->data; }
  T* operator->() const noexcept { return &b_->data; }

 private:
  friend class RwLock<T>;
  using Block = sync_internal::RwLockBlock<T>;
  RwLockWriteGuard(Block& b, poison::Guard g) noexcept : b_(&b), poison_(g) {}

  static LockResult<RwLockWriteGuard> make(Block& b) noexcept {
    const poison::Guard g = poison::Guard::take();
    if (VREL_UNLIKELY(b.poison.get())) return Err(PoisonError<RwLockWriteGuard>(RwLockWriteGuard(b, g)));
    return Ok(RwLockWriteGuard(b, g));
  }

  Block* b_;
  poison::Guard poison_;
};

}  // namespace vrel::sync

namespace vrel::fmt {

template <class T>
  requires Implements<Debug, T>
struct Debug<sync::RwLock<T>> {
  static Result fmt(const sync::RwLock<T>& l, Formatter& f) {
    return sync_internal::fmt(f, "RwLock", l, l.try_read());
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
