#include "vrel/system/sync/mpsc/blocking.h"

#include "vrel/system/sync/mpsc/internal/backoff.h"

namespace vrel::sync::mpsc::blocking {

std::pair<WaitToken, SignalToken> tokens(Location loc) {
  Arc<blocking_internal::Inner> inner = Arc<blocking_internal::Inner>::make(thread::current(loc));
  Arc<blocking_internal::Inner> other = inner.clone();
  return {WaitToken(std::move(inner)), SignalToken(std::move(other))};
}

bool SignalToken::signal(Location loc) const {
  bool expected = false;
  const bool wake = inner_->woken.compare_exchange_strong(expected, true, std::memory_order_seq_cst);
  // The parker keeps the notification when the waiter is not parked yet, so it is never lost.
  if (wake) inner_->thread.unpark(loc);
  return wake;
}

namespace {
// A hand-over usually completes within microseconds of the wait: spinning that long first
// spares both sides the sleep and the wake-up. (A signal that then finds the waiter not yet
// parked leaves the parker a notification; the next park returns early and looks again.)
bool spin_until_woken(const std::atomic<bool>& woken) noexcept {
  mpsc_internal::Backoff backoff;
  while (!backoff.is_completed()) {
    if (woken.load(std::memory_order_seq_cst)) return true;
    backoff.snooze();
  }
  return false;
}
}  // namespace

void WaitToken::wait(Location loc) const {
  if (spin_until_woken(inner_->woken)) return;
  while (!inner_->woken.load(std::memory_order_seq_cst)) thread::park(loc);
}

bool WaitToken::wait_max_until(time::Instant deadline, Location loc) const {
  while (!inner_->woken.load(std::memory_order_seq_cst)) {
    const time::Instant now = time::Instant::now();
    if (now >= deadline) return false;
    thread::park_timeout(deadline.duration_since(now), loc);
  }
  return true;
}

}  // namespace vrel::sync::mpsc::blocking
