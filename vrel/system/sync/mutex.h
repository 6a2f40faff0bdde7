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
// The platform mutex (normal type: a second lock by its owner hangs), the poison flag and the
// value live together in one heap block that starts a cache line (see
// "internal/lock_block.h"), so the lock never moves: a `Mutex` is one pointer and may be moved,
// though only while nobody holds it; a moved-from `Mutex` may only be destroyed. Creating one
// allocates and panics when the platform refuses to create the mutex. Guards must be released
// on the thread that took them. `Debug` shows Mutex { data: <value>, poisoned: false, .. },
// with <locked> in place of the value while the lock cannot be taken at once.
#pragma once

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/internal/lock_block.h"
#include "vrel/system/sync/poison.h"
#include "vrel/system/sys/unix/mutex.h"

#include <type_traits>
#include <utility>

namespace vrel::sync {

template <class T>
class MutexGuard;
class Condvar;

namespace sync_internal {
template <class T>
using MutexBlock = Block<sys::unix::Mutex, T>;
}  // namespace sync_internal

template <class T>
class Mutex : public sync_internal::Shell<sys::unix::Mutex, T> {
  using Shell = sync_internal::Shell<sys::unix::Mutex, T>;

 public:
  using Shell::Shell;
  static Mutex new_(T value) { return Mutex(std::move(value)); }

  // Blocks until the lock is free, then takes it.
  LockResult<MutexGuard<T>> lock() const {
    this->b_->raw.lock();
    return MutexGuard<T>::make(*this->b_);
  }

  // Takes the lock if it is free.
  TryLockResult<MutexGuard<T>> try_lock() const {
    if (!this->b_->raw.try_lock()) return Err(TryLockError<MutexGuard<T>>::would_block());
    LockResult<MutexGuard<T>> r = MutexGuard<T>::make(*this->b_);
    if (VREL_LIKELY(r.is_ok())) return Ok(std::move(r).unwrap_unchecked());
    return Err(TryLockError<MutexGuard<T>>(std::move(r).unwrap_err_unchecked()));
  }
};

template <class T>
class [[nodiscard]] MutexGuard {
 public:
  MutexGuard(MutexGuard&& o) noexcept : b_(std::exchange(o.b_, nullptr)), poison_(o.poison_) {}
  // Releases the lock held so far, then holds `o`'s.
  MutexGuard& operator=(MutexGuard&& o) noexcept {
    if (this != &o) {
      if (b_ != nullptr) release();
      b_ = std::exchange(o.b_, nullptr);
      poison_ = o.poison_;
    }
    return *this;
  }
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;
  ~MutexGuard() {
    if (b_ != nullptr) release();
  }

  T& operator*() const noexcept { return b_->data; }
  T* operator->() const noexcept { return &b_->data; }

 private:
  friend class Mutex<T>;
  friend class Condvar;
  using Block = sync_internal::MutexBlock<T>;

  MutexGuard(Block& b, poison::Guard g) noexcept : b_(&b), poison_(g) {}

  static LockResult<MutexGuard> make(Block& b) noexcept {
    const poison::Guard g = poison::Guard::take();
    if (VREL_UNLIKELY(b.poison.get())) return Err(PoisonError<MutexGuard>(MutexGuard(b, g)));
    return Ok(MutexGuard(b, g));
  }

  void release() noexcept {
    b_->poison.done(poison_);
    b_->raw.unlock();
  }

  Block* b_;
  poison::Guard poison_;
};

namespace sync_internal {
// Shown in place of data that cannot be had without waiting.
struct LockedPlaceholder {};
}  // namespace sync_internal

}  // namespace vrel::sync

namespace vrel::fmt {

template <>
struct Debug<sync::sync_internal::LockedPlaceholder> {
  static Result fmt(const sync::sync_internal::LockedPlaceholder&, Formatter& f) { return f.write_str("<locked>"); }
};

namespace sync_internal {
// The locks' shared form, `Name { data: …, poisoned: …, .. }`: the data when the attempt `r`
// got it (poisoned or not), else "<locked>"; the poison flag read while the guard is held.
template <class Lock, class Guard>
Result fmt(Formatter& f, Str name, const Lock& lock, sync::TryLockResult<Guard> r) {
  DebugStruct d = f.debug_struct(name);
  if (r.is_ok()) {
    d.field("data", *r.unwrap_unchecked());
  } else if (r.unwrap_err_unchecked().is_poisoned()) {
    d.field("data", *r.unwrap_err_unchecked().poisoned()->get_ref());
  } else {
    d.field("data", sync::sync_internal::LockedPlaceholder{});
  }
  const bool poisoned = lock.is_poisoned();
  d.field("poisoned", poisoned);
  return d.finish_non_exhaustive();
}
}  // namespace sync_internal

template <class T>
  requires Implements<Debug, T>
struct Debug<sync::Mutex<T>> {
  static Result fmt(const sync::Mutex<T>& m, Formatter& f) {
    return sync_internal::fmt(f, "Mutex", m, m.try_lock());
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
