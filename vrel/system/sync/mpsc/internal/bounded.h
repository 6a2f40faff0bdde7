// The bounded channel behind one lock: a ring buffer of `cap` messages, with the blocked
// senders in a waiter queue and at most one thread parked on the channel itself. It serves
// any capacity; `sync_channel` uses it for capacity 0, the rendezvous, where every message is
// a hand-over between two threads (with room for messages, "array.h" needs no lock).
//
//   BoundedChannel<int> c(0);
//   c.try_send(1, loc);   // Err(Full(1)): no receiver waiting
//
// State, all under `lock`:
//   disconnected  set once by the last sender's release or the receiver's; final.
//   queue         senders blocked because the buffer is full, oldest first; one of them is
//                 signalled each time a message is taken out.
//   blocker       the one thread waiting on the channel itself and its token: the receiver
//                 waiting for a message, or, with capacity 0, the sender waiting for its
//                 message to be taken (`canceled` then points at that sender's flag, set when
//                 the receiver goes first and the message must go back to it).
//   buf           the messages, `start` the oldest, `size` how many. Capacity 0 (a rendezvous)
//                 keeps one slot: a message waits there, with its sender blocked, until the
//                 receiver takes it.
// Signals are sent after the lock is released, so that a woken thread does not run straight
// into it.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/panicking.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/mpsc/blocking.h"
#include "vrel/system/sync/mpsc/error.h"
#include "vrel/system/sync/mpsc/internal/list.h"
#include "vrel/system/sync/mpsc/waiter_queue.h"
#include "vrel/system/sync/mutex.h"
#include "vrel/system/time/instant.h"

#include <atomic>
#include <limits>
#include <utility>

namespace vrel::sync::mpsc::mpsc_internal {

// Why a receive on the bounded channel got nothing.
enum class Failure : u8 { Empty, Disconnected };

// A state the channel's own protocol never produces.
[[noreturn]] VREL_COLD VREL_API void unreachable_state(Location loc);

template <class T>
class BoundedChannel {
 public:
  explicit BoundedChannel(usize cap) : lock_(std::in_place, cap) {}
  BoundedChannel(const BoundedChannel&) = delete;
  BoundedChannel& operator=(const BoundedChannel&) = delete;

  // ---- senders ----

  void acquire_sender() noexcept {
    if (VREL_UNLIKELY(channels_.fetch_add(1, std::memory_order_relaxed) > std::numeric_limits<isize>::max()))
      too_many_senders();
  }

  void release_sender(Location loc = {}) {
    if (channels_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    Guard guard = lock_.lock().unwrap(loc);
    if (guard->disconnected) return;
    close(*guard);
    Blocked b = take_blocker(*guard);
    if (b.kind == Blocker::Sender) unreachable_state(loc);
    if (b.kind == Blocker::Receiver) wakeup(std::move(*b.token), std::move(guard), loc);
  }

  // Err(value) once the receiver is gone (with capacity 0 also when it goes while this
  // sender waits for its message to be taken).
  Result<Unit, T> send(T t, Location loc) {
    Guard guard = acquire_send_slot(loc);
    if (guard->disconnected) return Err(std::move(t));
    push(*guard, std::move(t));
    Blocked b = take_blocker(*guard);
    switch (b.kind) {
      case Blocker::None:
        if (guard->cap == 0) {
          // Wait for the receiver to take the message; if it goes away instead, the message
          // comes back.
          bool canceled = false;
          if (VREL_UNLIKELY(guard->canceled != nullptr)) unreachable_state(loc);
          guard->canceled = &canceled;
          guard = wait(std::move(guard), Blocker::Sender, loc);
          if (canceled) return Err(pop(*guard));
        }
        return Ok();
      case Blocker::Receiver:
        wakeup(std::move(*b.token), std::move(guard), loc);
        return Ok();
      case Blocker::Sender:
        break;
    }
    unreachable_state(loc);
  }

  Result<Unit, TrySendError<T>> try_send(T t, Location loc) {
    Guard guard = lock_.lock().unwrap(loc);
    if (guard->disconnected) return Err(TrySendError<T>(TrySendError<T>::Disconnected, std::move(t)));
    if (guard->buf.size == guard->buf.capacity()) return Err(TrySendError<T>(TrySendError<T>::Full, std::move(t)));
    if (guard->cap == 0) {
      // Room in the one slot, but no hand-over without a receiver waiting for it.
      if (guard->blocker != Blocker::Receiver) return Err(TrySendError<T>(TrySendError<T>::Full, std::move(t)));
      Blocked b = take_blocker(*guard);
      push(*guard, std::move(t));
      wakeup(std::move(*b.token), std::move(guard), loc);
      return Ok();
    }
    push(*guard, std::move(t));
    Blocked b = take_blocker(*guard);
    if (b.kind == Blocker::Sender) unreachable_state(loc);
    if (b.kind == Blocker::Receiver) wakeup(std::move(*b.token), std::move(guard), loc);
    return Ok();
  }

  // ---- the receiver ----

  // Waits for a message until `deadline` (forever without one).
  Result<T, Failure> recv(Option<time::Instant> deadline, Location loc) {
    Guard guard = lock_.lock().unwrap(loc);
    // Only one receiver: nobody can take the message between the wake-up and the relock.
    bool woke_up_after_waiting = false;
    if (!guard->disconnected && guard->buf.size == 0 && (deadline.is_none() || time::Instant::now() < *deadline)) {
      Backoff backoff;
      do {
        guard = wait_briefly(std::move(guard), backoff, [](usize h) { return h == OPEN_BIT; }, loc);
      } while (!guard->disconnected && guard->buf.size == 0 && !backoff.is_completed());
    }
    if (!guard->disconnected && guard->buf.size == 0) {
      if (deadline.is_some()) {
        guard = wait_timeout_receiver(std::move(guard), *deadline, &woke_up_after_waiting, loc);
      } else {
        guard = wait(std::move(guard), Blocker::Receiver, loc);
        woke_up_after_waiting = true;
      }
    }
    // (It may have been disconnected while waiting.)
    if (guard->disconnected && guard->buf.size == 0) return Err(Failure::Disconnected);
    if (guard->buf.size == 0) return Err(Failure::Empty);  // timed out
    T ret = pop(*guard);
    wakeup_senders(woke_up_after_waiting, std::move(guard), loc);
    return Ok(std::move(ret));
  }

  Result<T, Failure> try_recv(Location loc) {
    Guard guard = lock_.lock().unwrap(loc);
    if (guard->disconnected && guard->buf.size == 0) return Err(Failure::Disconnected);
    if (guard->buf.size == 0) return Err(Failure::Empty);
    T ret = pop(*guard);
    wakeup_senders(false, std::move(guard), loc);
    return Ok(std::move(ret));
  }

  // The receiver is gone: every waiting sender is woken to find the channel closed, and the
  // buffered messages are destroyed (outside the lock: their destructors may use the channel),
  // except the message of a rendezvous sender, which goes back to it.
  void disconnect_receiver(Location loc) {
    Guard guard = lock_.lock().unwrap(loc);
    if (guard->disconnected) return;
    close(*guard);
    Buffer data;
    if (guard->cap != 0) data = std::move(guard->buf);
    sync::Queue queue = std::exchange(guard->queue, sync::Queue());
    Blocked b = take_blocker(*guard);
    if (b.kind == Blocker::Receiver) unreachable_state(loc);
    if (b.kind == Blocker::Sender) {
      if (VREL_UNLIKELY(guard->canceled == nullptr)) unreachable_state(loc);
      *std::exchange(guard->canceled, nullptr) = true;
    }
    { Guard unlock = std::move(guard); }
    while (Option<blocking::SignalToken> t = queue.dequeue(loc)) (void)t->signal(loc);
    if (b.kind == Blocker::Sender) (void)b.token->signal(loc);
  }

 private:
  // The ring buffer: `slots` holds `capacity()` places, of which `size` from `start` on (with
  // wrap-around) hold messages.
  struct Buffer {
    Vec<Option<T>> slots;
    usize start = 0;
    usize size = 0;

    Buffer() = default;
    explicit Buffer(usize n) : slots(Vec<Option<T>>::with_capacity(n)) {
      for (usize i = 0; i < n; ++i) slots.push(None);
    }
    Buffer(Buffer&& o) noexcept : slots(std::move(o.slots)), start(std::exchange(o.start, 0)), size(std::exchange(o.size, 0)) {}
    Buffer& operator=(Buffer&& o) noexcept {
      slots = std::move(o.slots);
      start = std::exchange(o.start, 0);
      size = std::exchange(o.size, 0);
      return *this;
    }

    usize capacity() const noexcept { return slots.len(); }
    void enqueue(T t) {
      usize pos = start + size;
      if (pos >= capacity()) pos -= capacity();
      slots.as_mut_ptr()[pos] = std::move(t);
      size += 1;
    }
    T dequeue() {
      Option<T>& slot = slots.as_mut_ptr()[start];
      start = start + 1 == capacity() ? 0 : start + 1;
      size -= 1;
      return std::move(*slot.take());
    }
  };

  enum class Blocker : u8 { None, Sender, Receiver };
  struct Blocked {
    Blocker kind;
    Option<blocking::SignalToken> token;
  };

  struct State {
    explicit State(usize c) : buf(c == 0 ? 1 : c), cap(c) {}
    bool disconnected = false;
    sync::Queue queue;
    Blocker blocker = Blocker::None;
    Option<blocking::SignalToken> blocker_token;
    Buffer buf;
    usize cap;
    bool* canceled = nullptr;
  };
  using Guard = MutexGuard<State>;

  static constexpr usize OPEN_BIT = usize{1} << (sizeof(usize) * 8 - 1);

  void push(State& s, T t) {
    s.buf.enqueue(std::move(t));
    hint_.store(s.buf.size | OPEN_BIT, std::memory_order_relaxed);
  }
  T pop(State& s) {
    T t = s.buf.dequeue();
    hint_.store(s.disconnected ? s.buf.size : s.buf.size | OPEN_BIT, std::memory_order_relaxed);
    return t;
  }
  void close(State& s) noexcept {
    s.disconnected = true;
    hint_.store(s.buf.size, std::memory_order_relaxed);
  }

  // Waits a moment, unlocked, while `more` says the hint is still not worth another look
  // (spinning, then yielding), so that a hand-over that is about to happen costs neither side
  // a sleep and a wake-up; returns with the lock held again.
  template <class Pred>
  Guard wait_briefly(Guard guard, Backoff& backoff, Pred more, Location loc) {
    { Guard unlock = std::move(guard); }
    do {
      backoff.snooze();
    } while (more(hint_.load(std::memory_order_relaxed)) && !backoff.is_completed());
    return lock_.lock().unwrap(loc);
  }

  static Blocked take_blocker(State& s) noexcept {
    return Blocked{std::exchange(s.blocker, Blocker::None), s.blocker_token.take()};
  }

  // Parks as the channel's blocked `kind` until signalled; returns with the lock held again.
  Guard wait(Guard guard, Blocker kind, Location loc) {
    auto [wait_token, signal_token] = blocking::tokens(loc);
    if (VREL_UNLIKELY(guard->blocker != Blocker::None)) unreachable_state(loc);
    guard->blocker = kind;
    guard->blocker_token = std::move(signal_token);
    { Guard unlock = std::move(guard); }
    wait_token.wait(loc);
    return lock_.lock().unwrap(loc);
  }

  Guard wait_timeout_receiver(Guard guard, time::Instant deadline, bool* success, Location loc) {
    auto [wait_token, signal_token] = blocking::tokens(loc);
    if (VREL_UNLIKELY(guard->blocker != Blocker::None)) unreachable_state(loc);
    guard->blocker = Blocker::Receiver;
    guard->blocker_token = std::move(signal_token);
    { Guard unlock = std::move(guard); }
    *success = wait_token.wait_max_until(deadline, loc);
    Guard relocked = lock_.lock().unwrap(loc);
    // Timed out: withdraw, unless a sender got to the token in between.
    if (!*success && relocked->blocker == Blocker::Receiver) (void)take_blocker(*relocked);
    return relocked;
  }

  // Signals `token` once the lock is released.
  static void wakeup(blocking::SignalToken token, Guard guard, Location loc) {
    { Guard unlock = std::move(guard); }
    (void)token.signal(loc);
  }

  // After a message was taken: the oldest queued sender has room now; and with capacity 0 a
  // sender whose message was taken without the receiver having waited for it learns so.
  void wakeup_senders(bool waited, Guard guard, Location loc) {
    Option<blocking::SignalToken> pending_sender1 = guard->queue.dequeue(loc);
    Option<blocking::SignalToken> pending_sender2;
    if (guard->cap == 0 && !waited) {
      Blocked b = take_blocker(*guard);
      if (b.kind == Blocker::Receiver) unreachable_state(loc);
      if (b.kind == Blocker::Sender) {
        guard->canceled = nullptr;
        pending_sender2 = std::move(b.token);
      }
    }
    { Guard unlock = std::move(guard); }
    if (pending_sender1.is_some()) (void)pending_sender1->signal(loc);
    if (pending_sender2.is_some()) (void)pending_sender2->signal(loc);
  }

  // Returns with the lock held and either room in the buffer or the channel closed.
  Guard acquire_send_slot(Location loc) {
    sync::Node node;
    Backoff backoff;
    for (;;) {
      Guard guard = lock_.lock().unwrap(loc);
      if (guard->disconnected || guard->buf.size < guard->buf.capacity()) return guard;
      // Full: the receiver is likely taking a message right now.
      const usize full = guard->buf.capacity() | OPEN_BIT;
      while (!backoff.is_completed()) {
        guard = wait_briefly(std::move(guard), backoff, [full](usize h) { return h == full; }, loc);
        if (guard->disconnected || guard->buf.size < guard->buf.capacity()) return guard;
      }
      blocking::WaitToken wait_token = guard->queue.enqueue(node, loc);
      { Guard unlock = std::move(guard); }
      wait_token.wait(loc);
    }
  }

  std::atomic<usize> channels_{1};
  Mutex<State> lock_;
  // How many messages the buffer holds, OPEN_BIT clear once disconnected: written under the
  // lock, read without it by threads waiting a moment for room or for a message before they
  // block (relaxed: a stale value only makes them look again under the lock).
  std::atomic<usize> hint_{OPEN_BIT};
};

}  // namespace vrel::sync::mpsc::mpsc_internal

template <>
struct vrel::fmt::Debug<vrel::sync::mpsc::mpsc_internal::Failure> {
  static fmt::Result fmt(const sync::mpsc::mpsc_internal::Failure& f, fmt::Formatter& out) {
    return out.write_str(f == sync::mpsc::mpsc_internal::Failure::Empty ? Str("Empty") : Str("Disconnected"));
  }
};
