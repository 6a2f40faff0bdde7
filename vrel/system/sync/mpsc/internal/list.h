// The unbounded channel: a lock-free list of blocks of message slots, filled by any number of
// senders and emptied by one receiver.
//
//   ListChannel<int> c;   int v = 1;
//   c.send(v);   c.try_recv();   // Ok(1)
//
// Positions. Every message has an index, handed out in order by `tail.index` (compare-and-swap
// by the senders); the receiver keeps its own `head`. An index is (position << SHIFT) | mark:
// bit 0 of `tail.index` (MARK_BIT) is set for good when either side disconnects, so no index
// can be handed out after that. Positions run in laps of LAP: offsets 0 .. BLOCK_CAP - 1 of a
// lap are the slots of one block; offset BLOCK_CAP is never a message but the moment of
// moving on to the next block. The sender that takes the last slot of a block installs the
// next one (allocated beforehand): it stores `tail.block`, then steps `tail.index` over offset
// BLOCK_CAP, then links the block into `next`; senders that find offset BLOCK_CAP wait for
// that. The receiver, after the last slot of a block, waits for `next`, moves on and frees the
// block: every sender that wrote into it has finished with its slot, the last thing a sender
// touches.
//
// Finished blocks are kept for reuse in `pool`, a stack linked through `next`, up to
// POOL_BLOCKS of them (`pool_size`, approximate, only bounds it): a block freed by one thread
// and allocated by another would make both wait on the allocator's locks while messages
// flow. Only the receiver pushes; only the installing sender pops, and installations follow
// one another (each is ordered after the previous one by `tail.index`), so a block on the
// stack is never taken out by anyone but that one popper and its `next` cannot change under
// it: no ABA.
//
// A slot's `state`: 0 while its sender is still writing; WRITE once the message is in it
// (releasing); WRITE | ABANDONED when the sender's move of the message panicked (the slot is
// skipped). The receiver waits for WRITE before it reads.
//
// The receiver looks at the next slot first and at `tail.index` only when that slot is not
// written yet, so while messages are waiting it never touches the line the senders contend
// for. The channel is empty when head and tail are at the same position; the receiver blocks
// through the `Waker`, whose sequentially consistent hand-over pairs with the senders'
// sequentially consistent compare-and-swap on `tail.index` and with the mark set by the last
// sender.
#pragma once

#include "vrel/alloc/boxed.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/mpsc/blocking.h"
#include "vrel/system/sync/mpsc/error.h"
#include "vrel/system/sync/mpsc/internal/backoff.h"
#include "vrel/system/sync/mpsc/internal/waker.h"
#include "vrel/system/time/instant.h"

#include <atomic>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace vrel::sync::mpsc::mpsc_internal {

inline constexpr usize LAP = 32;
inline constexpr usize BLOCK_CAP = LAP - 1;
inline constexpr usize SHIFT = 1;
inline constexpr usize MARK_BIT = 1;

// Finished blocks kept for reuse (about 2,000 messages' worth).
inline constexpr usize POOL_BLOCKS = 64;

inline constexpr usize WRITE = 1;
inline constexpr usize ABANDONED = 2;

// More handles than this means clones were leaked by the billion; the count must never wrap.
[[noreturn]] VREL_COLD VREL_API void too_many_senders() noexcept;

template <class T>
struct ListSlot {
  ListSlot() noexcept {}  // (no zeroing of the storage)
  std::atomic<usize> state{0};
  alignas(T) unsigned char storage[sizeof(T)];

  T* value() noexcept { return std::launder(reinterpret_cast<T*>(storage)); }

  // The state once the sender has finished with the slot.
  usize wait_written() const noexcept {
    Backoff backoff;
    for (;;) {
      const usize s = state.load(std::memory_order_acquire);
      if (VREL_LIKELY(s & WRITE)) return s;
      backoff.snooze();
    }
  }
};

template <class T>
struct ListBlock {
  ListBlock() noexcept {}
  std::atomic<ListBlock*> next{nullptr};
  ListSlot<T> slots[BLOCK_CAP];

  static ListBlock* make() { return Box<ListBlock>::make().into_raw(); }
  static void free(ListBlock* b) noexcept { (void)Box<ListBlock>::from_raw(b); }

  // As new, for reuse.
  void reset() noexcept {
    next.store(nullptr, std::memory_order_relaxed);
    for (ListSlot<T>& s : slots) s.state.store(0, std::memory_order_relaxed);
  }

  ListBlock* wait_next() const noexcept {
    Backoff backoff;
    for (;;) {
      ListBlock* n = next.load(std::memory_order_acquire);
      if (VREL_LIKELY(n != nullptr)) return n;
      backoff.snooze();
    }
  }
};

template <class T>
class ListChannel {
  using Block = ListBlock<T>;
  using Slot = ListSlot<T>;

 public:
  ListChannel() {
    Block* first = Block::make();
    tail_.block.store(first, std::memory_order_relaxed);
    head_.block = first;
  }
  ListChannel(const ListChannel&) = delete;
  ListChannel& operator=(const ListChannel&) = delete;

  // Nobody else is left: the messages still in the channel go with it.
  ~ListChannel() {
    usize head = head_.index;
    const usize tail = tail_.index.load(std::memory_order_relaxed) & ~MARK_BIT;
    Block* block = head_.block;
    while (head != tail) {
      const usize offset = (head >> SHIFT) % LAP;
      if (offset < BLOCK_CAP) {
        Slot& slot = block->slots[offset];
        if ((slot.state.load(std::memory_order_relaxed) & ABANDONED) == 0) slot.value()->~T();
      } else {
        Block* next = block->next.load(std::memory_order_relaxed);
        Block::free(block);
        block = next;
      }
      head += 1 << SHIFT;
    }
    Block::free(block);
    for (Block* b = pool_.load(std::memory_order_relaxed); b != nullptr;) {
      Block* next = b->next.load(std::memory_order_relaxed);
      Block::free(b);
      b = next;
    }
  }

  // ---- senders ----

  void acquire_sender() noexcept {
    if (VREL_UNLIKELY(senders_.fetch_add(1, std::memory_order_relaxed) > std::numeric_limits<isize>::max()))
      too_many_senders();
  }
  void release_sender() {
    if (senders_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The last sender: the receiver sees the end once it has taken what is left.
    if ((tail_.index.fetch_or(MARK_BIT, std::memory_order_seq_cst) & MARK_BIT) == 0) waker_.wake();
  }

  // Moves `value` in as the newest message; false (leaving `value` alone) once the receiver
  // is gone.
  bool send(T& value) {
    Backoff backoff;
    usize tail = tail_.index.load(std::memory_order_acquire);
    Block* block = tail_.block.load(std::memory_order_acquire);
    for (;;) {
      if (VREL_UNLIKELY(tail & MARK_BIT)) return false;
      const usize offset = (tail >> SHIFT) % LAP;
      if (VREL_UNLIKELY(offset == BLOCK_CAP)) {
        // Another sender is installing the next block.
        backoff.snooze();
        tail = tail_.index.load(std::memory_order_acquire);
        block = tail_.block.load(std::memory_order_acquire);
        continue;
      }
      if (VREL_LIKELY(tail_.index.compare_exchange_weak(tail, tail + (1 << SHIFT), std::memory_order_seq_cst,
                                                        std::memory_order_acquire))) {
        // The last slot: install the next block. The others wait meanwhile, which is short:
        // the block comes from the pool while messages flow.
        if (VREL_UNLIKELY(offset + 1 == BLOCK_CAP)) {
          Block* next_block = new_block();
          tail_.block.store(next_block, std::memory_order_release);
          tail_.index.fetch_add(1 << SHIFT, std::memory_order_release);
          block->next.store(next_block, std::memory_order_release);
        }
        write(block->slots[offset], value);
        waker_.wake();
        return true;
      }
      block = tail_.block.load(std::memory_order_acquire);
      backoff.spin();
    }
  }

  // ---- the receiver ----

  Result<T, TryRecvError> try_recv() {
    for (;;) {
      const usize head = head_.index;
      const Slot& next = head_.block->slots[(head >> SHIFT) % LAP];
      // A written slot was taken by a sender: no need to ask where the tail is.
      if ((next.state.load(std::memory_order_acquire) & WRITE) == 0) {
        const usize tail = tail_.index.load(std::memory_order_seq_cst);
        if ((head >> SHIFT) == (tail >> SHIFT)) {
          if (tail & MARK_BIT) return Err(TryRecvError::Disconnected);
          return Err(TryRecvError::Empty);
        }
      }
      Option<T> v = take(head);
      if (VREL_LIKELY(v.is_some())) return Ok(std::move(*v));
      // (An abandoned slot: on to the next one.)
    }
  }

  // Waits for a message until `deadline` (forever without one).
  Result<T, RecvTimeoutError> recv(Option<time::Instant> deadline, Location loc) {
    return recv_through_waker<T>(*this, deadline, loc);
  }

  Waker& waker() noexcept { return waker_; }
  bool ready() const noexcept {
    const usize tail = tail_.index.load(std::memory_order_seq_cst);
    return (head_.index >> SHIFT) != (tail >> SHIFT) || (tail & MARK_BIT) != 0;
  }

  // The receiver is gone: no more messages are taken, and those in the channel are destroyed
  // now (unless the senders are gone too, and the channel with them).
  void disconnect_receiver() {
    if ((tail_.index.fetch_or(MARK_BIT, std::memory_order_seq_cst) & MARK_BIT) != 0) return;
    discard_all_messages();
  }

 private:
  struct alignas(64) Tail {
    std::atomic<usize> index{0};
    std::atomic<Block*> block{nullptr};
  };
  // The receiver's alone.
  struct alignas(64) Head {
    usize index = 0;
    Block* block = nullptr;
  };

  static void write(Slot& slot, T& value) {
    if constexpr (std::is_nothrow_move_constructible_v<T>) {
      ::new (static_cast<void*>(slot.storage)) T(std::move(value));
    } else {
      struct Abandon {
        Slot* s;
        ~Abandon() {
          if (s != nullptr) s->state.store(WRITE | ABANDONED, std::memory_order_release);
        }
      } abandon{&slot};
      ::new (static_cast<void*>(slot.storage)) T(std::move(value));
      abandon.s = nullptr;
    }
    slot.state.store(WRITE, std::memory_order_release);
  }

  // The message at `head`, whose slot a sender has taken; nothing for an abandoned slot. Moves
  // the head on, and on to the next block after a block's last slot.
  Option<T> take(usize head) {
    Block* block = head_.block;
    const usize offset = (head >> SHIFT) % LAP;
    Slot& slot = block->slots[offset];
    const usize state = slot.wait_written();
    struct Advance {
      ListChannel* c;
      Block* block;
      usize head;
      usize offset;
      // Also when moving the message out panicked: the slot is used up either way.
      ~Advance() {
        usize next_head = head + (1 << SHIFT);
        if (offset + 1 == BLOCK_CAP) {
          c->head_.block = block->wait_next();
          next_head += 1 << SHIFT;
          c->recycle(block);
        }
        c->head_.index = next_head;
      }
    } advance{this, block, head, offset};
    if (VREL_UNLIKELY(state & ABANDONED)) return None;
    struct Destroy {
      T* v;
      ~Destroy() noexcept(false) { v->~T(); }
    } destroy{slot.value()};
    return Option<T>(std::move(*slot.value()));
  }

  // (The installing sender.)
  Block* new_block() {
    Block* b = pool_.load(std::memory_order_acquire);
    while (b != nullptr) {
      if (pool_.compare_exchange_weak(b, b->next.load(std::memory_order_relaxed), std::memory_order_acquire,
                                      std::memory_order_acquire)) {
        pool_size_.fetch_sub(1, std::memory_order_relaxed);
        b->next.store(nullptr, std::memory_order_relaxed);
        return b;
      }
    }
    return Block::make();
  }
  // (The receiver.) A block no thread uses any more: into the pool, or freed when it is full.
  void recycle(Block* b) noexcept {
    if (pool_size_.load(std::memory_order_relaxed) >= POOL_BLOCKS) {
      Block::free(b);
      return;
    }
    b->reset();
    Block* head = pool_.load(std::memory_order_relaxed);
    do {
      b->next.store(head, std::memory_order_relaxed);
    } while (!pool_.compare_exchange_weak(head, b, std::memory_order_release, std::memory_order_relaxed));
    pool_size_.fetch_add(1, std::memory_order_relaxed);
  }

  void discard_all_messages() {
    Backoff backoff;
    usize tail = tail_.index.load(std::memory_order_acquire);
    // A sender installing the next block still writes into the channel's positions.
    while (((tail >> SHIFT) % LAP) == BLOCK_CAP) {
      backoff.snooze();
      tail = tail_.index.load(std::memory_order_acquire);
    }
    tail &= ~MARK_BIT;
    // The head moves along as each message goes, so that a destructor that panics leaves
    // the rest to the channel's own destruction.
    while (head_.index != tail) {
      const usize offset = (head_.index >> SHIFT) % LAP;
      Block* block = head_.block;
      if (offset < BLOCK_CAP) {
        Slot& slot = block->slots[offset];
        const usize state = slot.wait_written();
        head_.index += 1 << SHIFT;
        if ((state & ABANDONED) == 0) slot.value()->~T();
      } else {
        head_.block = block->wait_next();
        head_.index += 1 << SHIFT;
        Block::free(block);
      }
    }
  }

  Tail tail_;
  Head head_;
  // Read by every send, written rarely: a line of their own, away from the tail's traffic.
  alignas(64) std::atomic<usize> senders_{1};
  Waker waker_;
  // Touched about once per block.
  std::atomic<Block*> pool_{nullptr};
  std::atomic<usize> pool_size_{0};
};

}  // namespace vrel::sync::mpsc::mpsc_internal
