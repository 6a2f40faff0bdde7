// Waiting a little for another thread, before blocking: a few rounds of busy spinning that
// double in length, then a few yields of the processor.
//
//   Backoff b;
//   while (!ready()) { if (b.is_completed()) block(); else b.snooze(); }
//
// `spin` only spins (for retrying a contended atomic operation); `snooze` spins while the
// rounds are short, then yields (for waiting on another thread's progress); `is_completed`
// says when waiting longer is better done blocked.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/thread/sleep.h"

namespace vrel::sync::mpsc::mpsc_internal {

VREL_INLINE void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  __asm__ __volatile__("" ::: "memory");
#endif
}

class Backoff {
 public:
  static constexpr u32 SPIN_LIMIT = 6;
  static constexpr u32 YIELD_LIMIT = 10;

  constexpr Backoff() noexcept = default;
  // Completed only after `yields` yields (instead of YIELD_LIMIT - SPIN_LIMIT).
  constexpr explicit Backoff(u32 yields) noexcept : limit_(SPIN_LIMIT + yields) {}

  void spin() noexcept {
    const u32 rounds = 1u << (step_ < SPIN_LIMIT ? step_ : SPIN_LIMIT);
    for (u32 i = 0; i < rounds; ++i) cpu_relax();
    if (step_ <= SPIN_LIMIT) ++step_;
  }

  void snooze() noexcept {
    if (step_ <= SPIN_LIMIT) {
      for (u32 i = 0; i < (1u << step_); ++i) cpu_relax();
    } else {
      thread::yield_now();
    }
    if (step_ <= limit_) ++step_;
  }

  bool is_completed() const noexcept { return step_ > limit_; }

 private:
  u32 step_ = 0;
  u32 limit_ = YIELD_LIMIT;
};

}  // namespace vrel::sync::mpsc::mpsc_internal
