#include "vrel/system/sys_common/thread_parker.h"

#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/panicking.h"

namespace vrel::sys_common::thread_parker {

namespace {
[[noreturn]] VREL_COLD void state_changed(usize old, const Location& loc) {
  fmt::with_args<"assertion failed: `(left == right)`\n  left: `{:?}`,\n right: `{:?}`: park state changed unexpectedly">(
      [&](const fmt::Arguments& a) { panicking::panic_fmt(a, loc); }, old, Parker::NOTIFIED);
  __builtin_unreachable();
}
}  // namespace

Parker::Parker() : lock_(Unit{}), cvar_() {}

void Parker::park(Location loc) const {
  usize expected = NOTIFIED;
  if (state_.compare_exchange_strong(expected, EMPTY, std::memory_order_seq_cst)) return;

  auto guard = lock_.lock().unwrap(loc);
  expected = EMPTY;
  if (!state_.compare_exchange_strong(expected, PARKED, std::memory_order_seq_cst)) {
    if (expected != NOTIFIED) panicking::panic("inconsistent park state", loc);
    // Notified between the first look and taking the lock: consume it.
    const usize old = state_.exchange(EMPTY, std::memory_order_seq_cst);
    if (VREL_UNLIKELY(old != NOTIFIED)) state_changed(old, loc);
    return;
  }
  for (;;) {
    guard = cvar_.wait(std::move(guard), loc).unwrap(loc);
    expected = NOTIFIED;
    if (state_.compare_exchange_strong(expected, EMPTY, std::memory_order_seq_cst)) return;
    // A spurious wake-up: wait again.
  }
}

void Parker::park_timeout(time::Duration dur, Location loc) const {
  usize expected = NOTIFIED;
  if (state_.compare_exchange_strong(expected, EMPTY, std::memory_order_seq_cst)) return;

  auto guard = lock_.lock().unwrap(loc);
  expected = EMPTY;
  if (!state_.compare_exchange_strong(expected, PARKED, std::memory_order_seq_cst)) {
    if (expected != NOTIFIED) panicking::panic("inconsistent park_timeout state", loc);
    const usize old = state_.exchange(EMPTY, std::memory_order_seq_cst);
    if (VREL_UNLIKELY(old != NOTIFIED)) state_changed(old, loc);
    return;
  }
  // One wait only: woken, timed out or spurious, the owner is not parked any more.
  auto waited = cvar_.wait_timeout(std::move(guard), dur, loc).unwrap(loc);
  const usize old = state_.exchange(EMPTY, std::memory_order_seq_cst);
  if (old != NOTIFIED && old != PARKED) VREL_PANIC("inconsistent park_timeout state: {}", old);
}

void Parker::unpark(Location loc) const {
  // Always a swap, so the notification is published even when one is pending already.
  switch (state_.exchange(NOTIFIED, std::memory_order_seq_cst)) {
    case EMPTY:
    case NOTIFIED:
      return;
    case PARKED:
      break;
    default:
      panicking::panic("inconsistent state in unpark", loc);
  }
  // The owner announced PARKED under the lock and releases it only by waiting: taking and
  // dropping the lock here means it really waits before the signal.
  { auto guard = lock_.lock().unwrap(loc); }
  cvar_.notify_one();
}

}  // namespace vrel::sys_common::thread_parker
