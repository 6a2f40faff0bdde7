#include "vrel/system/sync/once.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/option.h"
#include "vrel/core/panicking.h"
#include "vrel/system/thread/thread.h"

namespace vrel::sync {

namespace {

// A blocked caller, on its own stack until it has been signaled. (Its pointer members align it
// to 8, leaving the two state bits of its address free.)
struct Waiter {
  Option<thread::Thread> thread;
  std::atomic<bool> signaled;
  Waiter* next;
};
static_assert(alignof(Waiter) > Once::STATE_MASK);

// The runner's guard: publishes the final state and wakes every waiter when released, also
// when the initializer unwinds (then with POISONED).
class WaiterQueue {
 public:
  WaiterQueue(std::atomic<usize>& state_and_queue, const Location& loc) noexcept
      : state_and_queue_(&state_and_queue), set_state_on_drop_to_(Once::POISONED), loc_(&loc) {}
  WaiterQueue(const WaiterQueue&) = delete;
  WaiterQueue& operator=(const WaiterQueue&) = delete;

  void set_state_on_drop_to(usize s) noexcept { set_state_on_drop_to_ = s; }

  // (It may panic: a waking thread's parker or an impossible state.)
  ~WaiterQueue() noexcept(false) {
    const usize old = state_and_queue_->exchange(set_state_on_drop_to_, std::memory_order_acq_rel);
    const usize state = old & Once::STATE_MASK;
    if (VREL_UNLIKELY(state != Once::RUNNING))
      fmt::fmt_internal::assert_failed("==", state, Once::RUNNING, *loc_);
    // Newest first. Everything a waiter's node holds is read before it is signaled: after that
    // the node may be gone with its thread's stack frame.
    auto* w = reinterpret_cast<Waiter*>(old & ~Once::STATE_MASK);
    while (w != nullptr) {
      Waiter* next = w->next;
      thread::Thread t = std::move(w->thread.take()).unwrap(*loc_);
      w->signaled.store(true, std::memory_order_release);
      t.unpark(*loc_);
      w = next;
    }
  }

 private:
  std::atomic<usize>* state_and_queue_;
  usize set_state_on_drop_to_;
  const Location* loc_;
};

// Queues this thread behind the runner and parks until signaled. `current` is the word last
// seen (state RUNNING).
void wait(std::atomic<usize>& state_and_queue, usize current, const Location& loc) {
  while ((current & Once::STATE_MASK) == Once::RUNNING) {
    Waiter node{thread::current(loc), {false}, reinterpret_cast<Waiter*>(current & ~Once::STATE_MASK)};
    const usize me = reinterpret_cast<usize>(&node) | Once::RUNNING;
    if (!state_and_queue.compare_exchange_weak(current, me, std::memory_order_release, std::memory_order_relaxed))
      continue;  // `current` is the new word: queue against that
    // A wake-up before `signaled` is set is spurious: the runner may still touch the node.
    while (!node.signaled.load(std::memory_order_acquire)) thread::park(loc);
    return;
  }
}

}  // namespace

void Once::call_inner(bool ignore_poisoning, Init init, Location loc) {
  usize word = state_and_queue_.load(std::memory_order_acquire);
  for (;;) {
    switch (word) {
      case COMPLETE:
        return;
      case POISONED:
        if (!ignore_poisoning) panicking::panic("Once instance has previously been poisoned", loc);
        [[fallthrough]];
      case INCOMPLETE: {
        if (!state_and_queue_.compare_exchange_weak(word, RUNNING, std::memory_order_acquire,
                                                    std::memory_order_acquire))
          continue;
        WaiterQueue queue(state_and_queue_, loc);
        OnceState state(word == POISONED);
        init.call(init.data, state);
        queue.set_state_on_drop_to(state.set_state_on_drop_to_);
        return;
      }
      default:
        if (VREL_UNLIKELY((word & STATE_MASK) != RUNNING))
          panicking::panic("assertion failed: state_and_queue & STATE_MASK == RUNNING", loc);
        wait(state_and_queue_, word, loc);
        word = state_and_queue_.load(std::memory_order_acquire);
    }
  }
}

}  // namespace vrel::sync

namespace vrel {

fmt::Result fmt::Debug<sync::Once>::fmt(const sync::Once&, fmt::Formatter& f) { return f.write_str("Once { .. }"); }

fmt::Result fmt::Debug<sync::OnceState>::fmt(const sync::OnceState& s, fmt::Formatter& f) {
  return f.debug_struct("OnceState")
      .field("poisoned", s.poisoned_)
      .field("set_state_on_drop_to", s.set_state_on_drop_to_)
      .finish();
}

}  // namespace vrel
