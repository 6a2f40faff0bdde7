// Message channels: values sent by any number of threads, received in order by one thread.
//
//   auto [tx, rx] = vrel::sync::mpsc::channel<int>();         // unbounded
//   vrel::thread::spawn([tx = std::move(tx)] { (void)tx.send(7); });   rx.recv();   // Ok(7)
//
// `channel` makes an unbounded channel: `Sender::send` never blocks. `sync_channel(n)` makes a
// bounded one holding at most `n` values: `SyncSender::send` blocks while it is full, and
// `try_send` fails with `Full` instead. With `n` = 0 it is a rendezvous: every `send` blocks
// until the receiver has taken its value (`try_send` succeeds only while the receiver waits).
// Senders are cloned (copy or `clone()`) for more threads; there is one `Receiver`, move-only.
//
// Every value sent is received exactly once, and the values of one sender arrive in the order
// it sent them. `recv` blocks until a value comes; `try_recv` never blocks; `recv_timeout` and
// `recv_deadline` give up at a time. When the last sender is released, the receiver still
// gets what was sent and then `RecvError` (`Disconnected`); iterating (`iter`, or range-for
// over the receiver) ends there, `try_iter` at the first moment nothing is waiting. When the
// receiver is released, sending fails with the value handed back inside the error, and values
// still in the channel are destroyed. A send that races with the receiver's release may be
// accepted and its value destroyed with the others. Releasing a receiver runs the destructors
// of those values, so a panic there passes through.
//
// The handles may be used from any thread; the receiver from one thread at a time. Values
// must be movable; their move should not panic (a value whose move panicked is not delivered,
// and the panic passes to the caller). The unbounded channel allocates one block per 31
// values and takes no lock; the bounded one allocates its buffer when made and takes a lock
// only for senders that block on it (and, with capacity 0, for every hand-over); a panic while
// such a lock is held poisons the channel: later operations panic.
// `Debug`: Sender { .. }, SyncSender { .. }, Receiver { .. }.
#pragma once

#include "vrel/alloc/sync/arc.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/iter/next_range.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/time/duration.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/mpsc/error.h"
#include "vrel/system/sync/mpsc/internal/array.h"
#include "vrel/system/sync/mpsc/internal/bounded.h"
#include "vrel/system/sync/mpsc/internal/list.h"
#include "vrel/system/time/instant.h"

#include <new>
#include <type_traits>
#include <utility>

namespace vrel::sync::mpsc {

template <class T>
class Receiver;

namespace mpsc_internal {
// Shared state behind a counted handle: its operations synchronize among themselves.
template <class C>
C& chan(const Arc<C>& a) noexcept {
  return const_cast<C&>(*a);
}
}  // namespace mpsc_internal

namespace mpsc_internal {
// One sender's share of a channel: a counted handle, and a place in the channel's own count of
// senders, whose last release disconnects. Copies are new senders.
template <class Chan>
class SenderShare {
 public:
  explicit SenderShare(Arc<Chan> c) noexcept : chan_(std::move(c)) {}
  SenderShare(const SenderShare& o) noexcept : chan_(o.chan_) { chan(chan_).acquire_sender(); }
  SenderShare(SenderShare&& o) noexcept : chan_(std::move(o.chan_)), live_(std::exchange(o.live_, false)) {}
  SenderShare& operator=(const SenderShare& o) {
    if (this != &o) *this = SenderShare(o);
    return *this;
  }
  SenderShare& operator=(SenderShare&& o) {
    if (this != &o) {
      release();
      chan_ = std::move(o.chan_);
      live_ = std::exchange(o.live_, false);
    }
    return *this;
  }
  ~SenderShare() noexcept(false) { release(); }

  Chan& get() const noexcept { return chan(chan_); }

 private:
  void release() {
    if (!live_) return;
    live_ = false;
    Arc<Chan> c = std::move(chan_);
    chan(c).release_sender();
  }

  Arc<Chan> chan_;
  bool live_ = true;
};
}  // namespace mpsc_internal

template <class T>
class Sender {
 public:
  Sender clone() const noexcept { return *this; }

  // Never blocks.
  Result<Unit, SendError<T>> send(T value) const {
    if (VREL_LIKELY(share_.get().send(value))) return Ok();
    return Err(SendError<T>(std::move(value)));
  }

  // (What `channel` makes.)
  explicit Sender(Arc<mpsc_internal::ListChannel<T>> c) noexcept : share_(std::move(c)) {}

 private:
  mpsc_internal::SenderShare<mpsc_internal::ListChannel<T>> share_;
};

template <class T>
class SyncSender {
  using Array = mpsc_internal::ArrayChannel<T>;
  using Zero = mpsc_internal::BoundedChannel<T>;

 public:
  SyncSender clone() const noexcept { return *this; }

  // Blocks while the channel is full (with capacity 0: until the value was taken).
  Result<Unit, SendError<T>> send(T value, Location loc = {}) const {
    if (VREL_LIKELY(array_.is_some())) {
      if (VREL_LIKELY(array_->get().send(value, loc))) return Ok();
      return Err(SendError<T>(std::move(value)));
    }
    Result<Unit, T> r = zero_->get().send(std::move(value), loc);
    if (VREL_LIKELY(r.is_ok())) return Ok();
    return Err(SendError<T>(std::move(r).unwrap_err_unchecked()));
  }
  // Never blocks.
  Result<Unit, TrySendError<T>> try_send(T value, Location loc = {}) const {
    if (VREL_LIKELY(array_.is_some())) {
      switch (array_->get().try_send(value)) {
        case mpsc_internal::SendOutcome::Sent:
          return Ok();
        case mpsc_internal::SendOutcome::Full:
          return Err(TrySendError<T>(TrySendError<T>::Full, std::move(value)));
        case mpsc_internal::SendOutcome::Disconnected:
          break;
      }
      return Err(TrySendError<T>(TrySendError<T>::Disconnected, std::move(value)));
    }
    return zero_->get().try_send(std::move(value), loc);
  }

  // (What `sync_channel` makes.)
  explicit SyncSender(Arc<Array> c) noexcept : array_(Some(mpsc_internal::SenderShare<Array>(std::move(c)))) {}
  explicit SyncSender(Arc<Zero> c) noexcept : zero_(Some(mpsc_internal::SenderShare<Zero>(std::move(c)))) {}

 private:
  Option<mpsc_internal::SenderShare<Array>> array_;
  Option<mpsc_internal::SenderShare<Zero>> zero_;
};

// Received values one after another: `next()` gives the next one or nothing at the end, and
// the iterator works in a range-for. `Iter` ends when the channel is closed and empty (it
// blocks meanwhile), `TryIter` when nothing is waiting, `IntoIter` like `Iter` but owning the
// receiver.
template <class T, class Next>
class RecvIter : public iter::NextRange<RecvIter<T, Next>> {
 public:
  explicit RecvIter(Next next) : next_(std::move(next)) {}
  Option<T> next() { return next_(); }

 private:
  Next next_;
};

template <class T>
class Receiver {
  using List = mpsc_internal::ListChannel<T>;
  using Array = mpsc_internal::ArrayChannel<T>;
  using Bounded = mpsc_internal::BoundedChannel<T>;

 public:
  Receiver(Receiver&& o) noexcept
      : list_(std::move(o.list_)), array_(std::move(o.array_)), bounded_(std::move(o.bounded_)), kind_(o.kind_) {
    o.kind_ = Kind::Gone;
  }
  Receiver& operator=(Receiver&& o) {
    if (this != &o) {
      release(Location{});
      list_ = std::move(o.list_);
      array_ = std::move(o.array_);
      bounded_ = std::move(o.bounded_);
      kind_ = std::exchange(o.kind_, Kind::Gone);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() noexcept(false) { release(Location{}); }

  // Blocks until a value comes; `RecvError` once every sender is gone and nothing is left.
  Result<T, RecvError> recv(Location loc = {}) const {
    if (kind_ != Kind::Bounded) {
      Result<T, RecvTimeoutError> r = kind_ == Kind::List ? list().recv(None, loc) : array().recv(None, loc);
      if (VREL_LIKELY(r.is_ok())) return Ok(std::move(r).unwrap_unchecked());
      return Err(RecvError{});
    }
    Result<T, mpsc_internal::Failure> r = bounded().recv(None, loc);
    if (VREL_LIKELY(r.is_ok())) return Ok(std::move(r).unwrap_unchecked());
    return Err(RecvError{});
  }

  Result<T, TryRecvError> try_recv(Location loc = {}) const {
    if (kind_ == Kind::List) return list().try_recv();
    if (kind_ == Kind::Array) return array().try_recv();
    Result<T, mpsc_internal::Failure> r = bounded().try_recv(loc);
    if (VREL_LIKELY(r.is_ok())) return Ok(std::move(r).unwrap_unchecked());
    return Err(r.unwrap_err_unchecked() == mpsc_internal::Failure::Empty ? TryRecvError::Empty
                                                                         : TryRecvError::Disconnected);
  }

  // Waits at most `timeout` (a time-out too long to be represented waits as `recv` does).
  Result<T, RecvTimeoutError> recv_timeout(time::Duration timeout, Location loc = {}) const {
    Option<time::Instant> deadline = time::Instant::now().checked_add(timeout);
    if (VREL_UNLIKELY(deadline.is_none())) {
      Result<T, RecvError> r = recv(loc);
      if (r.is_ok()) return Ok(std::move(r).unwrap_unchecked());
      return Err(RecvTimeoutError(r.unwrap_err_unchecked()));
    }
    return recv_deadline(*deadline, loc);
  }

  Result<T, RecvTimeoutError> recv_deadline(time::Instant deadline, Location loc = {}) const {
    if (kind_ == Kind::List) return list().recv(deadline, loc);
    if (kind_ == Kind::Array) return array().recv(deadline, loc);
    Result<T, mpsc_internal::Failure> r = bounded().recv(deadline, loc);
    if (VREL_LIKELY(r.is_ok())) return Ok(std::move(r).unwrap_unchecked());
    return Err(r.unwrap_err_unchecked() == mpsc_internal::Failure::Empty ? RecvTimeoutError::Timeout
                                                                         : RecvTimeoutError::Disconnected);
  }

  auto iter() const {
    auto next = [this]() -> Option<T> { return next_blocking(); };
    return RecvIter<T, decltype(next)>(std::move(next));
  }
  auto try_iter() const {
    auto next = [this]() -> Option<T> {
      Result<T, TryRecvError> r = try_recv();
      if (r.is_err()) return None;
      return Option<T>(std::move(r).unwrap_unchecked());
    };
    return RecvIter<T, decltype(next)>(std::move(next));
  }
  auto into_iter() && {
    auto next = [rx = std::move(*this)]() -> Option<T> { return rx.next_blocking(); };
    return RecvIter<T, decltype(next)>(std::move(next));
  }

  // Range-for over the receiver: blocks for each value, ends once the channel is closed and
  // empty.
  struct Sentinel {};
  class Cursor {
   public:
    explicit Cursor(const Receiver* rx) : rx_(rx), cur_(rx->next_blocking()) {}
    T& operator*() noexcept { return *cur_; }
    Cursor& operator++() {
      cur_ = rx_->next_blocking();
      return *this;
    }
    bool operator==(Sentinel) const noexcept { return cur_.is_none(); }

   private:
    const Receiver* rx_;
    Option<T> cur_;
  };
  Cursor begin() const { return Cursor(this); }
  Sentinel end() const noexcept { return {}; }

  // (What `channel` and `sync_channel` make.)
  explicit Receiver(Arc<List> c) noexcept : list_(Some(std::move(c))), kind_(Kind::List) {}
  explicit Receiver(Arc<Array> c) noexcept : array_(Some(std::move(c))), kind_(Kind::Array) {}
  explicit Receiver(Arc<Bounded> c) noexcept : bounded_(Some(std::move(c))), kind_(Kind::Bounded) {}

 private:
  enum class Kind : u8 { List, Array, Bounded, Gone };

  Option<T> next_blocking() const {
    Result<T, RecvError> r = recv();
    if (r.is_err()) return None;
    return Option<T>(std::move(r).unwrap_unchecked());
  }

  List& list() const noexcept { return mpsc_internal::chan(*list_); }
  Array& array() const noexcept { return mpsc_internal::chan(*array_); }
  Bounded& bounded() const noexcept { return mpsc_internal::chan(*bounded_); }

  void release(Location loc) {
    const Kind k = std::exchange(kind_, Kind::Gone);
    if (k == Kind::List) {
      Arc<List> c = std::move(*list_.take());
      mpsc_internal::chan(c).disconnect_receiver();
    } else if (k == Kind::Array) {
      Arc<Array> c = std::move(*array_.take());
      mpsc_internal::chan(c).disconnect_receiver(loc);
    } else if (k == Kind::Bounded) {
      Arc<Bounded> c = std::move(*bounded_.take());
      mpsc_internal::chan(c).disconnect_receiver(loc);
    }
  }

  Option<Arc<List>> list_;
  Option<Arc<Array>> array_;
  Option<Arc<Bounded>> bounded_;
  Kind kind_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  Arc<mpsc_internal::ListChannel<T>> c = Arc<mpsc_internal::ListChannel<T>>::make();
  return {Sender<T>(c.clone()), Receiver<T>(std::move(c))};
}

// (With room for messages the channel is a lock-free ring; a rendezvous, where every message
// is a hand-over, keeps its state under a lock.)
template <class T>
std::pair<SyncSender<T>, Receiver<T>> sync_channel(usize bound) {
  if (bound != 0) {
    Arc<mpsc_internal::ArrayChannel<T>> c = Arc<mpsc_internal::ArrayChannel<T>>::make(bound);
    return {SyncSender<T>(c.clone()), Receiver<T>(std::move(c))};
  }
  Arc<mpsc_internal::BoundedChannel<T>> c = Arc<mpsc_internal::BoundedChannel<T>>::make(bound);
  return {SyncSender<T>(c.clone()), Receiver<T>(std::move(c))};
}

}  // namespace vrel::sync::mpsc

template <class T>
struct vrel::fmt::Debug<vrel::sync::mpsc::Sender<T>> {
  static fmt::Result fmt(const sync::mpsc::Sender<T>&, fmt::Formatter& f) {
    return f.debug_struct("Sender").finish_non_exhaustive();
  }
};
template <class T>
struct vrel::fmt::Debug<vrel::sync::mpsc::SyncSender<T>> {
  static fmt::Result fmt(const sync::mpsc::SyncSender<T>&, fmt::Formatter& f) {
    return f.debug_struct("SyncSender").finish_non_exhaustive();
  }
};
template <class T>
struct vrel::fmt::Debug<vrel::sync::mpsc::Receiver<T>> {
  static fmt::Result fmt(const sync::mpsc::Receiver<T>&, fmt::Formatter& f) {
    return f.debug_struct("Receiver").finish_non_exhaustive();
  }
};
