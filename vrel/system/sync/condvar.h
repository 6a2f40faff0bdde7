// `Condvar`: blocks a thread until another one signals that something it waits for may have
// happened; always used together with one `Mutex`.
//
//   auto g = ready.lock().unwrap();
//   g = cv.wait_while(std::move(g), [](bool& r) { return !r; }).unwrap();   // until *g is true
//
// A wait releases the guard's mutex while blocked and holds it again on return, also after a
// time-out or a spurious wake-up: `wait` and `wait_timeout` may return without a notification,
// so callers re-check their condition (the `_while` forms loop for them). A condition variable
// is bound to the first mutex it is waited with, for its whole life: a wait with another mutex
// panics with "attempted to use a condition variable with two mutexes". Time-outs longer than
// 1,000 years are cut to that; a time-out of zero always reports `timed_out`, even when a
// notification came. Time-outs are judged on the monotonic clock, so a change of the wall clock
// may end a wait early (reported as a wake-up) or late, never as a false time-out. Waits return
// the guard inside a `PoisonError` when the mutex is poisoned at wake-up.
//
// The platform condition variable lives in a heap block of its own; creating one allocates.
// May be moved while nobody waits on it. `Debug` shows Condvar { .. }.
//
// Fields: `inner_`, the block; `check_`, the bound mutex (`SameMutexCheck`).
#pragma once

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/time/duration.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/movable_mutex.h"
#include "vrel/system/sync/mutex.h"
#include "vrel/system/sync/poison.h"
#include "vrel/system/sys/unix/condvar.h"
#include "vrel/system/time/instant.h"

#include <atomic>
#include <utility>

namespace vrel::sync {

// Whether a timed wait ended by time-out.
class WaitTimeoutResult {
 public:
  constexpr explicit WaitTimeoutResult(bool timed_out) noexcept : timed_out_(timed_out) {}
  constexpr bool timed_out() const noexcept { return timed_out_; }
  constexpr bool operator==(const WaitTimeoutResult&) const = default;

 private:
  bool timed_out_;
};

// Binds a condition variable to the first mutex it is waited with. One word: the address of
// that mutex's platform mutex (which lives in a heap block and never moves, whatever its owner
// does), 0 until the first wait.
class VREL_API SameMutexCheck {
 public:
  constexpr SameMutexCheck() noexcept = default;
  SameMutexCheck(SameMutexCheck&& o) noexcept : addr_(o.addr_.load(std::memory_order_relaxed)) {}
  SameMutexCheck& operator=(SameMutexCheck&&) = delete;

  void verify(const sys::unix::Mutex& m, Location loc = {}) const {
    const usize addr = reinterpret_cast<usize>(&m);
    usize seen = 0;
    if (VREL_LIKELY(addr_.compare_exchange_strong(seen, addr, std::memory_order_seq_cst) || seen == addr)) return;
    two_mutexes(loc);
  }

 private:
  [[noreturn]] VREL_COLD static void two_mutexes(const Location& loc);

  mutable std::atomic<usize> addr_{0};
};

class VREL_API Condvar {
 public:
  Condvar();
  static Condvar new_() { return Condvar(); }
  Condvar(Condvar&& o) noexcept : inner_(std::exchange(o.inner_, nullptr)), check_(std::move(o.check_)) {}
  Condvar& operator=(Condvar&&) = delete;
  Condvar(const Condvar&) = delete;
  Condvar& operator=(const Condvar&) = delete;
  ~Condvar() {
    if (inner_ != nullptr) release(inner_);
  }

  // Blocks until notified (or woken spuriously).
  template <class T>
  LockResult<MutexGuard<T>> wait(MutexGuard<T> guard, Location loc = {}) const {
    check_.verify(guard.b_->raw, loc);
    inner_->wait(guard.b_->raw);
    return rewrap(std::move(guard));
  }

  // Waits for as long as `condition(value)` is true; returns with it false.
  template <class T, class F>
  LockResult<MutexGuard<T>> wait_while(MutexGuard<T> guard, F condition, Location loc = {}) const {
    while (condition(*guard)) {
      LockResult<MutexGuard<T>> r = wait(std::move(guard), loc);
      if (VREL_UNLIKELY(r.is_err())) return r;
      guard = std::move(r).unwrap_unchecked();
    }
    return Ok(std::move(guard));
  }

  // Blocks until notified, woken spuriously, or `dur` has passed.
  template <class T>
  LockResult<std::pair<MutexGuard<T>, WaitTimeoutResult>> wait_timeout(MutexGuard<T> guard, time::Duration dur,
                                                                       Location loc = {}) const {
    check_.verify(guard.b_->raw, loc);
    const bool woken = inner_->wait_timeout(guard.b_->raw, dur);
    const bool poisoned = guard.b_->poison.get();
    std::pair<MutexGuard<T>, WaitTimeoutResult> out(std::move(guard), WaitTimeoutResult(!woken));
    if (VREL_UNLIKELY(poisoned)) return Err(PoisonError<std::pair<MutexGuard<T>, WaitTimeoutResult>>(std::move(out)));
    return Ok(std::move(out));
  }

  // Waits for as long as `condition(value)` is true, at most `dur` in all; `timed_out` when it
  // was still true when the time was up.
  template <class T, class F>
  LockResult<std::pair<MutexGuard<T>, WaitTimeoutResult>> wait_timeout_while(MutexGuard<T> guard, time::Duration dur,
                                                                             F condition, Location loc = {}) const {
    const time::Instant start = time::Instant::now();
    for (;;) {
      if (!condition(*guard)) return Ok(std::pair<MutexGuard<T>, WaitTimeoutResult>(std::move(guard), WaitTimeoutResult(false)));
      Option<time::Duration> left = dur.checked_sub(start.elapsed());
      if (left.is_none()) return Ok(std::pair<MutexGuard<T>, WaitTimeoutResult>(std::move(guard), WaitTimeoutResult(true)));
      auto r = wait_timeout(std::move(guard), *left, loc);
      if (VREL_UNLIKELY(r.is_err())) return r;
      guard = std::move(std::move(r).unwrap_unchecked().first);
    }
  }

  // Wakes one waiting thread, if any.
  void notify_one() const noexcept { inner_->notify_one(); }
  // Wakes every waiting thread.
  void notify_all() const noexcept { inner_->notify_all(); }

  // The primitive waits, on a mutex held by the caller. `wait_timeout_raw` is true when woken
  // before `dur` had passed.
  void wait_raw(const MovableMutex& m, Location loc = {}) const {
    check_.verify(m.raw(), loc);
    inner_->wait(m.raw());
  }
  bool wait_timeout_raw(const MovableMutex& m, time::Duration dur, Location loc = {}) const {
    check_.verify(m.raw(), loc);
    return inner_->wait_timeout(m.raw(), dur);
  }

 private:
  template <class T>
  static LockResult<MutexGuard<T>> rewrap(MutexGuard<T>&& guard) {
    if (VREL_UNLIKELY(guard.b_->poison.get())) return Err(PoisonError<MutexGuard<T>>(std::move(guard)));
    return Ok(std::move(guard));
  }
  static void release(sys::unix::Condvar* c) noexcept;

  sys::unix::Condvar* inner_;
  SameMutexCheck check_;
};

}  // namespace vrel::sync

namespace vrel::fmt {

template <>
struct Debug<sync::Condvar> {
  static Result fmt(const sync::Condvar&, Formatter& f) { return f.debug_struct("Condvar").finish_non_exhaustive(); }
};

// WaitTimeoutResult(true)
template <>
struct Debug<sync::WaitTimeoutResult> {
  static Result fmt(const sync::WaitTimeoutResult& r, Formatter& f) {
    const bool t = r.timed_out();
    return f.debug_tuple("WaitTimeoutResult").field(t).finish();
  }
};

}  // namespace vrel::fmt
