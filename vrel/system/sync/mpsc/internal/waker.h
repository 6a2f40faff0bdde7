// How the receiving thread of a channel without a lock sleeps and is woken: it hands a signal
// token over in one atomic word, which a sender takes and signals after it has made progress.
//
//   waker.register_token(std::move(signal));   if (!ready()) wait.wait();  else waker.unregister();
//   // sender, after publishing its message:    waker.wake();
//
// `token`: 0, or the raw form of the one registered `SignalToken`. The receiver stores it and
// then looks at the channel again; a sender publishes its message and then looks at `token`;
// both sides are sequentially consistent, so at least one of them sees the other: either the
// receiver finds the message and takes its token back, or the sender finds the token and
// signals it. Whoever swaps the token out owns it. A sender that finds no token costs one load.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/mpsc/blocking.h"
#include "vrel/system/sync/mpsc/error.h"
#include "vrel/system/sync/mpsc/internal/backoff.h"
#include "vrel/system/time/instant.h"

#include <atomic>
#include <utility>

namespace vrel::sync::mpsc::mpsc_internal {

class Waker {
 public:
  constexpr Waker() noexcept = default;
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  ~Waker() { (void)unregister(); }

  void register_token(blocking::SignalToken&& token) noexcept {
    token_.store(std::move(token).into_raw(), std::memory_order_seq_cst);
  }
  // Takes the registered token back; false when a sender took it first (and signals it).
  bool unregister() noexcept {
    const usize raw = token_.exchange(0, std::memory_order_seq_cst);
    if (raw == 0) return false;
    (void)blocking::SignalToken::from_raw(raw);
    return true;
  }

  void wake() {
    if (VREL_LIKELY(token_.load(std::memory_order_seq_cst) == 0)) return;
    wake_slow();
  }

 private:
  VREL_NOINLINE void wake_slow() {
    const usize raw = token_.exchange(0, std::memory_order_seq_cst);
    if (raw != 0) (void)blocking::SignalToken::from_raw(raw).signal();
  }

  std::atomic<usize> token_{0};
};

// How many times an empty receiver yields the processor before it blocks: the senders then
// get to run (on a busy machine) and a steady flow never has to wake it.
inline constexpr u32 RECV_YIELDS = 24;

// The receive of a channel whose receiver sleeps through `chan.waker()`: takes a message with
// `chan.try_recv()`, waiting a moment and then blocking while there is none, until `deadline`
// (forever without one). `chan.ready()` says, sequentially consistently, whether a message or
// the end may have come.
template <class T, class Chan>
Result<T, RecvTimeoutError> recv_through_waker(Chan& chan, const Option<time::Instant>& deadline, Location loc) {
  for (;;) {
    Backoff backoff(RECV_YIELDS);
    for (;;) {
      Result<T, TryRecvError> r = chan.try_recv();
      if (VREL_LIKELY(r.is_ok())) return Ok(std::move(r).unwrap_unchecked());
      if (r.unwrap_err_unchecked() == TryRecvError::Disconnected) return Err(RecvTimeoutError::Disconnected);
      if (backoff.is_completed()) break;
      backoff.snooze();
    }
    if (deadline.is_some() && time::Instant::now() >= *deadline) return Err(RecvTimeoutError::Timeout);
    auto [wait, signal] = blocking::tokens(loc);
    chan.waker().register_token(std::move(signal));
    // A message (or the end) that came before the token was visible found no one to signal:
    // look once more.
    if (chan.ready()) {
      (void)chan.waker().unregister();
      continue;
    }
    if (deadline.is_none()) {
      wait.wait(loc);
    } else if (!wait.wait_max_until(*deadline, loc)) {
      (void)chan.waker().unregister();
    }
  }
}

}  // namespace vrel::sync::mpsc::mpsc_internal
