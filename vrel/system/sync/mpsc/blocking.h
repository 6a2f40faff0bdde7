// Blocking tokens: a one-shot sleep and wake-up pair for one waiting thread, on which the
// channels build their blocking.
//
//   auto [wait, signal] = vrel::sync::mpsc::blocking::tokens();   // on the thread that will wait
//   hand_over(std::move(signal));   wait.wait();                   // until someone calls signal()
//
// `tokens` makes a pair for the calling thread. The `WaitToken` stays on that thread; the
// `SignalToken` may be moved to, cloned by and used from any thread. The pair starts
// unsignalled; the first `signal` marks it signalled for good and unparks the waiting thread
// (returning true), every later one does nothing (false). `wait` parks until the pair is
// signalled, returning at once if it already is: a signal that comes before the wait is not
// lost. `wait_max_until` gives up at a deadline (false), unless the pair is signalled first
// (true); a signal after the waiter gave up only marks the pair. The shared record is counted
// (each token holds one share); making a pair allocates it.
#pragma once

#include "vrel/alloc/sync/arc.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/thread/thread.h"
#include "vrel/system/time/instant.h"

#include <atomic>
#include <utility>

namespace vrel::sync::mpsc::blocking {

namespace blocking_internal {
// The shared record: the thread that waits, and whether the pair was signalled (false at
// first; set once, sequentially consistent, by the signal that wins).
struct Inner {
  explicit Inner(thread::Thread t) noexcept : thread(std::move(t)) {}
  thread::Thread thread;
  mutable std::atomic<bool> woken{false};
};
}  // namespace blocking_internal

class VREL_API SignalToken {
 public:
  SignalToken clone() const noexcept { return SignalToken(inner_.clone()); }

  // Marks the pair signalled and wakes the waiter, if no signal came before; whether it did.
  bool signal(Location loc = {}) const;

  // The token as one word (its share of the record), and back; for handing a token over
  // through an atomic word. Every `into_raw` must be matched by one `from_raw`.
  usize into_raw() && noexcept { return reinterpret_cast<usize>(inner_.into_raw()); }
  static SignalToken from_raw(usize raw) noexcept {
    return SignalToken(Arc<blocking_internal::Inner>::from_raw(reinterpret_cast<const blocking_internal::Inner*>(raw)));
  }

  // (What `tokens` makes.)
  explicit SignalToken(Arc<blocking_internal::Inner>&& inner) noexcept : inner_(std::move(inner)) {}

 private:
  Arc<blocking_internal::Inner> inner_;
};

class VREL_API WaitToken {
 public:
  // Parks until the pair is signalled.
  void wait(Location loc = {}) const;
  // Parks until the pair is signalled (true) or `deadline` has come (false).
  bool wait_max_until(time::Instant deadline, Location loc = {}) const;

  // (What `tokens` makes.)
  explicit WaitToken(Arc<blocking_internal::Inner>&& inner) noexcept : inner_(std::move(inner)) {}

 private:
  Arc<blocking_internal::Inner> inner_;
};

VREL_API std::pair<WaitToken, SignalToken> tokens(Location loc = {});

}  // namespace vrel::sync::mpsc::blocking
