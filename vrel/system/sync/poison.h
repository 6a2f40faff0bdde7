// Poisoning: how a lock remembers that a thread panicked while holding it, and the errors a
// lock operation reports then.
//
//   vrel::sync::LockResult<Guard> r = m.lock();
//   Guard g = r.is_ok() ? std::move(r).unwrap_unchecked() : std::move(r).unwrap_err_unchecked().into_inner();
//
// The rule, for every guard-based lock of the library: when a guard is taken it records
// whether its thread was panicking at that moment (`poison::Guard`); when it is released while
// its thread is panicking but was not at lock time (the guard is being released by
// unwinding), the lock's `poison::Flag` is set. The flag is never cleared. A lock operation on
// a poisoned lock still takes the lock but returns `PoisonError` carrying the guard, so the
// caller decides whether the data is still usable. A thread that was already panicking when it
// took the lock (a destructor running during unwinding) does not poison it.
//
// `PoisonError<G>` owns `G` (a guard, or whatever the operation would have returned); its
// `Debug` is the quoted text "PoisonError { inner: .. }" and its `Display` "poisoned lock:
// another task failed inside". `TryLockError<G>` is either that poison error or `WouldBlock`
// (the lock is held elsewhere), `Display` "try_lock failed because the operation would block".
// The flag's loads and stores are relaxed: the lock itself orders them against the data.
#pragma once

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/panic/count.h"

#include <atomic>
#include <utility>

namespace vrel::sync {

template <class G>
class PoisonError {
 public:
  explicit PoisonError(G guard) : guard_(std::move(guard)) {}
  static PoisonError new_(G guard) { return PoisonError(std::move(guard)); }

  // The guard (or value) the operation would have returned.
  G into_inner() && { return std::move(guard_); }
  const G& get_ref() const noexcept { return guard_; }
  G& get_mut() noexcept { return guard_; }

  static constexpr Str description() noexcept { return "poisoned lock: another task failed inside"; }

 private:
  G guard_;
};

template <class G>
class TryLockError {
 public:
  TryLockError(PoisonError<G> e) : poisoned_(Some(std::move(e))) {}
  static TryLockError would_block() noexcept { return TryLockError(); }

  bool is_poisoned() const noexcept { return poisoned_.is_some(); }
  bool is_would_block() const noexcept { return poisoned_.is_none(); }
  // The poison error, when that is what this is.
  Option<PoisonError<G>> into_poisoned() && { return std::move(poisoned_); }
  Option<const PoisonError<G>&> poisoned() const noexcept {
    if (poisoned_.is_some()) return *poisoned_;
    return None;
  }

  Str description() const noexcept {
    return is_poisoned() ? PoisonError<G>::description() : Str("try_lock failed because the operation would block");
  }

 private:
  TryLockError() noexcept = default;
  // Empty: WouldBlock.
  Option<PoisonError<G>> poisoned_;
};

// What a blocking lock operation returns: the guard, or the guard inside a `PoisonError`.
template <class G>
using LockResult = Result<G, PoisonError<G>>;
// What a non-blocking one returns.
template <class G>
using TryLockResult = Result<G, TryLockError<G>>;

// The guard out of a lock result, poisoned or not.
template <class G>
G ignore_poison(LockResult<G>&& r) {
  if (VREL_LIKELY(r.is_ok())) return std::move(r).unwrap_unchecked();
  return std::move(r).unwrap_err_unchecked().into_inner();
}

namespace poison {

// What a guard records when it is taken: whether its thread was panicking then.
struct Guard {
  bool panicking;

  static Guard take() noexcept { return Guard{panicking::panicking()}; }
};

// The poisoned state of one lock: false when created, set for good by a guard released during
// unwinding.
class Flag {
 public:
  constexpr Flag() noexcept = default;
  static constexpr Flag new_() noexcept { return Flag(); }
  // (For owners that move: only while nobody holds the lock.)
  Flag(Flag&& o) noexcept : failed_(o.get()) {}
  Flag& operator=(Flag&&) = delete;

  // Called by a guard's release, before unlocking.
  void done(const Guard& g) const noexcept {
    // (The process-wide answer first: while nobody panics, that one load decides.)
    if (VREL_UNLIKELY(panicking::panicking()) && !g.panicking) failed_.store(true, std::memory_order_relaxed);
  }
  bool get() const noexcept { return failed_.load(std::memory_order_relaxed); }
  // True when no thread at all is panicking, so that `done` has nothing to do: the one load of
  // the process-wide count that `done` starts with, for a release that inlines its common case.
  static bool done_is_idle() noexcept {
    return panicking::count_internal::GLOBAL_PANIC_COUNT.value.load(std::memory_order_relaxed) == 0;
  }

 private:
  mutable std::atomic<bool> failed_{false};
};

}  // namespace poison

}  // namespace vrel::sync

namespace vrel::fmt {

// "PoisonError { inner: .. }", quoted: the guard itself is not shown.
template <class G>
struct Debug<sync::PoisonError<G>> {
  static Result fmt(const sync::PoisonError<G>&, Formatter& f) { return Debug<Str>::fmt("PoisonError { inner: .. }", f); }
};
template <class G>
struct Display<sync::PoisonError<G>> {
  static Result fmt(const sync::PoisonError<G>& e, Formatter& f) { return f.pad(e.description()); }
};

// "Poisoned(..)" or "WouldBlock", quoted.
template <class G>
struct Debug<sync::TryLockError<G>> {
  static Result fmt(const sync::TryLockError<G>& e, Formatter& f) {
    return Debug<Str>::fmt(e.is_poisoned() ? Str("Poisoned(..)") : Str("WouldBlock"), f);
  }
};
template <class G>
struct Display<sync::TryLockError<G>> {
  static Result fmt(const sync::TryLockError<G>& e, Formatter& f) { return f.pad(e.description()); }
};

}  // namespace vrel::fmt
