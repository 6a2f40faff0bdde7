// `Once`: runs an initialization exactly once per process, however many threads ask for it at
// the same time.
//
//   static vrel::sync::Once INIT;
//   INIT.call_once([] { setup(); });   // the first caller runs setup(); all return after it
//
// Needs no heap and no initialization of its own (constant-initialized, all zero). The first
// caller runs the initializer; callers arriving meanwhile block until it is done. An
// initializer that panics poisons the `Once` and wakes the waiters: later `call_once`s panic
// with "Once instance has previously been poisoned", while `call_once_force` runs a new
// initializer, which sees `OnceState::is_poisoned()` and completes the `Once` by returning
// normally (or leaves it poisoned by calling `OnceState::poison()`). Calling the same `Once`
// from inside its own initializer blocks forever.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/types.h"

#include <atomic>
#include <type_traits>
#include <utility>

namespace vrel::sync {

class OnceState;

class VREL_API Once {
 public:
  // `state_and_queue`: the low two bits are the state, INCOMPLETE 0, POISONED 1, RUNNING 2,
  // COMPLETE 3; while RUNNING the other bits are the address of the most recently queued
  // waiter (0 when nobody waits). Waiters are nodes on the waiting threads' own stacks,
  // aligned to at least 4, each pointing at the one queued before it.
  static constexpr usize INCOMPLETE = 0;
  static constexpr usize POISONED = 1;
  static constexpr usize RUNNING = 2;
  static constexpr usize COMPLETE = 3;
  static constexpr usize STATE_MASK = 3;

  constexpr Once() noexcept = default;
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;

  // Runs `f()` unless the `Once` is complete; panics if it is poisoned.
  template <class F>
  void call_once(F&& f, Location loc = {}) {
    if (VREL_LIKELY(is_completed())) return;
    run<F, false>(f, loc);
  }
  // Runs `f(state)` unless the `Once` is complete, also when it is poisoned.
  template <class F>
  void call_once_force(F&& f, Location loc = {}) {
    if (VREL_LIKELY(is_completed())) return;
    run<F, true>(f, loc);
  }

  bool is_completed() const noexcept { return state_and_queue_.load(std::memory_order_acquire) == COMPLETE; }

  // The initializer as `call_inner` takes it: invoked at most once, with the run's state.
  struct Init {
    void* data;
    void (*call)(void* data, OnceState& state);
  };
  // The slow path of both calls.
  void call_inner(bool ignore_poisoning, Init init, Location loc = {});

 private:
  template <class F, bool FORCE>
  VREL_NOINLINE void run(F& f, Location loc) {
    using Fn = std::remove_reference_t<F>;
    auto call = [](void* p, OnceState& st) {
      if constexpr (FORCE) {
        (*static_cast<Fn*>(p))(st);
      } else {
        (void)st;
        (*static_cast<Fn*>(p))();
      }
    };
    call_inner(FORCE, Init{static_cast<void*>(&f), call}, loc);
  }

  std::atomic<usize> state_and_queue_{INCOMPLETE};
};

// What `call_once_force` hands its initializer.
class VREL_API OnceState {
 public:
  // The `Once` was poisoned when this run began.
  bool is_poisoned() const noexcept { return poisoned_; }
  // Leaves the `Once` poisoned even when the initializer returns normally.
  void poison() noexcept { set_state_on_drop_to_ = Once::POISONED; }

 private:
  friend class Once;
  friend struct fmt::Debug<OnceState>;
  OnceState(bool poisoned) noexcept : poisoned_(poisoned), set_state_on_drop_to_(Once::COMPLETE) {}

  bool poisoned_;
  usize set_state_on_drop_to_;
};

}  // namespace vrel::sync

// "Once { .. }"; OnceState { poisoned: false, set_state_on_drop_to: 3 }.
template <>
struct vrel::fmt::Debug<vrel::sync::Once> {
  VREL_API static fmt::Result fmt(const sync::Once& o, fmt::Formatter& f);
};
template <>
struct vrel::fmt::Debug<vrel::sync::OnceState> {
  VREL_API static fmt::Result fmt(const sync::OnceState& s, fmt::Formatter& f);
};
