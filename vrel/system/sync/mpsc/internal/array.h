// The bounded channel with room for one or more messages: a ring of `cap` slots filled by any
// number of senders and emptied by one receiver without a lock; only senders that find it
// full meet at a lock, in the waiter queue.
//
//   ArrayChannel<int> c(2);   int v = 1;
//   c.try_send(v);   c.try_recv();   // Ok(1)
//
// Positions. `tail` (the senders', compare-and-swap) and `head` (the receiver's, published for
// the senders' fullness check) are lap | index, index < cap, with MARK_BIT = the smallest power
// of two above cap just above the index bits and the lap counted in multiples of ONE_LAP =
// 2 * MARK_BIT above it. MARK_BIT on `tail` is set for good when either side disconnects, so
// no position is handed out after that. A slot's `stamp` says whose turn it is: a sender may
// fill slot i at position p when stamp == p, and then stores p + 1 (releasing); the receiver
// may empty it when stamp == p + 1, and then stores p + ONE_LAP, the slot's position in the
// next lap. A sender that finds a slot still holding last lap's message compares `head`: the
// ring is full when head + ONE_LAP == tail. A message whose move panicked leaves its slot
// `abandoned`; the receiver passes over it.
//
// Blocking. The receiver sleeps through the `Waker`, as the unbounded channel's does. A sender
// that finds the ring full, and still full after waiting a moment, queues a node of its own in
// `waiters` and counts itself in `senders_waiting` (both under `waiters_lock`), then tries
// once more before it parks; the receiver, after each message it takes, looks at
// `senders_waiting` and signals the oldest waiter. The sender's count and later look, and the
// receiver's release of the slot and later look at the count, are sequentially consistent, so
// at least one of them sees the other: a freed slot is never missed by every waiting sender.
#pragma once

#include "vrel/alloc/alloc.h"
#include "vrel/alloc/raw_vec.h"
#include "vrel/core/alloc/layout.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/mpsc/blocking.h"
#include "vrel/system/sync/mpsc/error.h"
#include "vrel/system/sync/mpsc/internal/backoff.h"
#include "vrel/system/sync/mpsc/internal/list.h"
#include "vrel/system/sync/mpsc/internal/waker.h"
#include "vrel/system/sync/mpsc/waiter_queue.h"
#include "vrel/system/sync/mutex.h"
#include "vrel/system/time/instant.h"

#include <atomic>
#include <bit>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace vrel::sync::mpsc::mpsc_internal {

template <class T>
struct ArraySlot {
  explicit ArraySlot(usize position) noexcept : stamp(position) {}
  std::atomic<usize> stamp;
  bool abandoned = false;  // written before the stamp that publishes the slot
  alignas(T) unsigned char storage[sizeof(T)];

  T* value() noexcept { return std::launder(reinterpret_cast<T*>(storage)); }
};

enum class SendOutcome : u8 { Sent, Full, Disconnected };

template <class T>
class ArrayChannel {
  using Slot = ArraySlot<T>;

 public:
  explicit ArrayChannel(usize cap)
      : cap_(cap), mark_bit_(mark_for(cap)), one_lap_(mark_bit_ * 2), slots_(allocate(cap)) {
    for (usize i = 0; i < cap; ++i) ::new (static_cast<void*>(slots_ + i)) Slot(i);
  }
  ArrayChannel(const ArrayChannel&) = delete;
  ArrayChannel& operator=(const ArrayChannel&) = delete;

  // Nobody else is left: every position between head and tail holds a written message.
  ~ArrayChannel() {
    usize head = head_.load(std::memory_order_relaxed);
    const usize tail = tail_.load(std::memory_order_relaxed) & ~mark_bit_;
    while (head != tail) {
      Slot& slot = slots_[head & (mark_bit_ - 1)];
      if (!slot.abandoned) slot.value()->~T();
      head = next(head);
    }
    for (usize i = 0; i < cap_; ++i) slots_[i].~Slot();
    alloc::dealloc(slots_, layout(cap_));
  }

  // ---- senders ----

  void acquire_sender() noexcept {
    if (VREL_UNLIKELY(senders_.fetch_add(1, std::memory_order_relaxed) > std::numeric_limits<isize>::max()))
      too_many_senders();
  }
  void release_sender() {
    if (senders_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if ((tail_.load(std::memory_order_relaxed) & mark_bit_) != 0) return;
    if ((tail_.fetch_or(mark_bit_, std::memory_order_seq_cst) & mark_bit_) == 0) receiver_.wake();
  }

  // Moves `value` in when there is room (leaving it alone otherwise).
  SendOutcome try_send(T& value) {
    Backoff backoff;
    usize tail = tail_.load(std::memory_order_relaxed);
    for (;;) {
      if (VREL_UNLIKELY(tail & mark_bit_)) return SendOutcome::Disconnected;
      Slot& slot = slots_[tail & (mark_bit_ - 1)];
      const usize stamp = slot.stamp.load(std::memory_order_acquire);
      if (tail == stamp) {
        if (VREL_LIKELY(tail_.compare_exchange_weak(tail, next(tail), std::memory_order_seq_cst,
                                                    std::memory_order_relaxed))) {
          write(slot, tail, value);
          receiver_.wake();
          return SendOutcome::Sent;
        }
        backoff.spin();
      } else if (stamp + one_lap_ == tail + 1) {
        // The slot still holds last lap's message: full, unless the receiver has moved on.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (head_.load(std::memory_order_relaxed) + one_lap_ == tail) return SendOutcome::Full;
        backoff.spin();
        tail = tail_.load(std::memory_order_relaxed);
      } else {
        // Another sender has taken the position and not yet written; or `tail` is stale.
        backoff.snooze();
        tail = tail_.load(std::memory_order_relaxed);
      }
    }
  }

  // Blocks while the ring is full; false (leaving `value` alone) once the receiver is gone.
  bool send(T& value, Location loc) {
    Backoff backoff;
    for (;;) {
      SendOutcome r = try_send(value);
      if (VREL_LIKELY(r != SendOutcome::Full)) return r == SendOutcome::Sent;
      // The receiver is probably taking a message right now.
      if (!backoff.is_completed()) {
        backoff.snooze();
        continue;
      }
      sync::Node node;
      blocking::WaitToken wait_token = enqueue_waiter(node, loc);
      // A slot freed before this sender was counted signalled nobody: look once more.
      r = try_send(value);
      if (r != SendOutcome::Full) {
        withdraw_waiter(node, loc);
        return r == SendOutcome::Sent;
      }
      wait_token.wait(loc);
    }
  }

  // ---- the receiver ----

  Result<T, TryRecvError> try_recv() {
    Backoff backoff;
    for (;;) {
      const usize head = head_.load(std::memory_order_relaxed);
      Slot& slot = slots_[head & (mark_bit_ - 1)];
      const usize stamp = slot.stamp.load(std::memory_order_acquire);
      if (head + 1 == stamp) {
        Option<T> v = take(slot, head);
        if (VREL_LIKELY(v.is_some())) return Ok(std::move(*v));
        continue;  // an abandoned slot
      }
      if (stamp == head) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const usize tail = tail_.load(std::memory_order_relaxed);
        if ((tail & ~mark_bit_) == head) {
          if (tail & mark_bit_) return Err(TryRecvError::Disconnected);
          return Err(TryRecvError::Empty);
        }
      }
      // A sender has the position and is still writing.
      backoff.snooze();
    }
  }

  Result<T, RecvTimeoutError> recv(Option<time::Instant> deadline, Location loc) {
    return recv_through_waker<T>(*this, deadline, loc);
  }

  Waker& waker() noexcept { return receiver_; }
  bool ready() const noexcept {
    const usize tail = tail_.load(std::memory_order_seq_cst);
    return (tail & ~mark_bit_) != head_.load(std::memory_order_relaxed) || (tail & mark_bit_) != 0;
  }

  // The receiver is gone: no more positions are handed out, the messages in the ring are
  // destroyed now (unless the senders are gone too), and blocked senders learn of it.
  void disconnect_receiver(Location loc) {
    if ((tail_.fetch_or(mark_bit_, std::memory_order_seq_cst) & mark_bit_) != 0) return;
    wake_all_senders(loc);
    discard_all_messages();
  }

 private:
  // (A capacity that leaves no room for the mark and the lap above the index cannot be
  // allocated anyway.)
  static usize mark_for(usize cap) {
    if (VREL_UNLIKELY(cap > std::numeric_limits<usize>::max() / 8)) raw_vec_internal::capacity_overflow();
    return std::bit_ceil(cap + 1);
  }
  static alloc::Layout layout(usize cap) {
    Result<alloc::Layout, alloc::LayoutError> l = alloc::Layout::array<Slot>(cap);
    if (VREL_UNLIKELY(l.is_err())) raw_vec_internal::capacity_overflow();
    return l.unwrap_unchecked();
  }
  static Slot* allocate(usize cap) {
    const alloc::Layout l = layout(cap);
    void* p = alloc::alloc(l);
    if (VREL_UNLIKELY(p == nullptr)) alloc::handle_alloc_error(l);
    return static_cast<Slot*>(p);
  }

  // The position after `pos`.
  usize next(usize pos) const noexcept {
    const usize index = pos & (mark_bit_ - 1);
    return index + 1 < cap_ ? pos + 1 : (pos & ~(one_lap_ - 1)) + one_lap_;
  }

  static void write(Slot& slot, usize pos, T& value) {
    if constexpr (std::is_nothrow_move_constructible_v<T>) {
      ::new (static_cast<void*>(slot.storage)) T(std::move(value));
    } else {
      struct Abandon {
        Slot* s;
        usize pos;
        ~Abandon() {
          if (s == nullptr) return;
          s->abandoned = true;
          s->stamp.store(pos + 1, std::memory_order_release);
        }
      } abandon{&slot, pos};
      ::new (static_cast<void*>(slot.storage)) T(std::move(value));
      abandon.s = nullptr;
      slot.abandoned = false;
    }
    slot.stamp.store(pos + 1, std::memory_order_release);
  }

  // The message at `head`, written; nothing for an abandoned slot. Frees the slot and moves the
  // head on (also when moving the message out panics), then lets a waiting sender know.
  Option<T> take(Slot& slot, usize head) {
    struct Release {
      ArrayChannel* c;
      Slot* slot;
      usize head;
      ~Release() noexcept(false) {
        slot->stamp.store(head + c->one_lap_, std::memory_order_release);
        c->head_.store(c->next(head), std::memory_order_seq_cst);
        if (VREL_UNLIKELY(c->senders_waiting_.load(std::memory_order_seq_cst) != 0)) c->wake_one_sender();
      }
    } release{this, &slot, head};
    if (VREL_UNLIKELY(slot.abandoned)) return None;
    struct Destroy {
      T* v;
      ~Destroy() noexcept(false) { v->~T(); }
    } destroy{slot.value()};
    return Option<T>(std::move(*slot.value()));
  }

  VREL_NOINLINE blocking::WaitToken enqueue_waiter(sync::Node& node, Location loc) {
    MutexGuard<sync::Queue> q = waiters_.lock().unwrap(loc);
    blocking::WaitToken w = q->enqueue(node, loc);
    senders_waiting_.fetch_add(1, std::memory_order_seq_cst);
    return w;
  }
  // Takes `node` out of the queue if nobody dequeued it meanwhile (whoever did has signalled it).
  VREL_NOINLINE void withdraw_waiter(sync::Node& node, Location loc) {
    MutexGuard<sync::Queue> q = waiters_.lock().unwrap(loc);
    if (q->remove(node)) senders_waiting_.fetch_sub(1, std::memory_order_relaxed);
  }
  VREL_NOINLINE void wake_one_sender() {
    Option<blocking::SignalToken> t;
    {
      MutexGuard<sync::Queue> q = waiters_.lock().unwrap();
      t = q->dequeue();
      if (t.is_some()) senders_waiting_.fetch_sub(1, std::memory_order_relaxed);
    }
    if (t.is_some()) (void)t->signal();
  }
  void wake_all_senders(Location loc) {
    sync::Queue all;
    {
      MutexGuard<sync::Queue> q = waiters_.lock().unwrap(loc);
      all = std::exchange(*q, sync::Queue());
      senders_waiting_.store(0, std::memory_order_relaxed);
    }
    // (The nodes stay valid until their threads are signalled, which is after this touches them.)
    while (Option<blocking::SignalToken> t = all.dequeue(loc)) (void)t->signal(loc);
  }

  void discard_all_messages() {
    Backoff backoff;
    const usize tail = tail_.load(std::memory_order_relaxed) & ~mark_bit_;
    // The head moves along as each message goes, so that a destructor that panics leaves the
    // rest to the channel's own destruction.
    for (;;) {
      const usize head = head_.load(std::memory_order_relaxed);
      if (head == tail) return;
      Slot& slot = slots_[head & (mark_bit_ - 1)];
      if (slot.stamp.load(std::memory_order_acquire) != head + 1) {
        backoff.snooze();  // a sender took the position before the mark and is still writing
        continue;
      }
      head_.store(next(head), std::memory_order_relaxed);
      if (!slot.abandoned) slot.value()->~T();
    }
  }

  const usize cap_;
  const usize mark_bit_;
  const usize one_lap_;
  Slot* const slots_;
  alignas(64) std::atomic<usize> tail_{0};
  alignas(64) std::atomic<usize> head_{0};
  alignas(64) std::atomic<usize> senders_{1};
  Waker receiver_;
  std::atomic<usize> senders_waiting_{0};
  Mutex<sync::Queue> waiters_;
};

}  // namespace vrel::sync::mpsc::mpsc_internal
