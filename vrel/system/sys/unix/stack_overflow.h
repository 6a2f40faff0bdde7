// Stack-overflow detection: a SIGSEGV/SIGBUS handler that runs on a per-thread alternate
// signal stack and tells an overflow (a fault inside the thread's guard range) from any other
// fault.
//
//   vrel::sys::unix::stack_overflow::init();                       // start-up, main thread
//   vrel::sys::unix::stack_overflow::Handler h = make_handler();   // start of a spawned thread
//
// `init` takes over SIGSEGV and SIGBUS only where they still have their default action (a
// handler someone installed before start-up is kept, and no alternate stack is made for a
// signal we did not take), then gives the main thread its alternate stack. On an overflow the
// handler writes "\nthread '<name>' has overflowed its stack\n" and ends the process with the
// fatal runtime error "stack overflow"; on any other fault it restores the default action and
// returns, so the faulting instruction runs again and the signal ends the process as usual.
//
// A `Handler` owns one thread's alternate stack: 128 KiB with an inaccessible page below it.
// Releasing it disables the alternate stack and unmaps it. It is null (owns nothing) when no
// signal was taken over or the thread already had an alternate stack. Making one panics with
// "failed to allocate an alternative stack" or "failed to set up alternative stack guard page".
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <atomic>
#include <utility>

namespace vrel::sys::unix::stack_overflow {

// The size of an alternate signal stack.
inline constexpr usize ALTSTACK_SIZE = 131072;

class VREL_API Handler {
 public:
  static Handler null() noexcept { return Handler(nullptr); }
  explicit Handler(void* stack) noexcept : data_(stack) {}
  Handler(Handler&& o) noexcept : data_(std::exchange(o.data_, nullptr)) {}
  Handler& operator=(Handler&& o) noexcept {
    if (this != &o) {
      release(std::exchange(data_, nullptr));
      data_ = std::exchange(o.data_, nullptr);
    }
    return *this;
  }
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;
  ~Handler() { release(std::exchange(data_, nullptr)); }

  bool is_null() const noexcept { return data_ == nullptr; }
  void* into_raw() && noexcept { return std::exchange(data_, nullptr); }

  // Disables the calling thread's alternate stack at `stack` and unmaps it (null: nothing).
  static void release(void* stack) noexcept;

 private:
  void* data_;  // the usable stack's lowest address; the guard page lies just below it
};

// NEED_ALTSTACK: set once `init` took over at least one of the two signals.
VREL_API extern std::atomic<bool> NEED_ALTSTACK;

VREL_API void init();
// Frees the main thread's alternate stack (the one `init` made), if any. Part of the clean-up.
VREL_API void cleanup() noexcept;
VREL_API Handler make_handler();

}  // namespace vrel::sys::unix::stack_overflow
