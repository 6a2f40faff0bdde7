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
#include "vrel/core/panic/location.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/mpsc/blocking.h"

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

}  // namespace vrel::sync::mpsc::mpsc_internal
