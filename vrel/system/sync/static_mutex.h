// `StaticMutex`: a process-wide mutex for the library's own statics, and its guard.
//
//   static vrel::sync::StaticMutex LOCK;
//   { vrel::sync::StaticMutexGuard g = LOCK.lock();   ...   }   // unlocked at scope exit
//
// Constant-initialized (the platform's static initializer), so it is usable from the first
// instruction of the program to its last, and never destroyed. Locking it again from the
// thread that holds it is not allowed (it hangs). No poisoning: the guard unlocks when
// released, also when released by unwinding. Guards are released on the thread that took
// them. Blocks while another thread holds the lock.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/system/sys/unix/mutex.h"

namespace vrel::sync {

class StaticMutexGuard;

class StaticMutex {
 public:
  constexpr StaticMutex() noexcept = default;
  StaticMutex(const StaticMutex&) = delete;
  StaticMutex& operator=(const StaticMutex&) = delete;

  [[nodiscard]] StaticMutexGuard lock() noexcept;

  // The unguarded operations, for callers that pair them by hand.
  void raw_lock() noexcept { inner_.lock(); }
  bool try_lock() noexcept { return inner_.try_lock(); }
  void raw_unlock() noexcept { inner_.unlock(); }

 private:
  sys::unix::Mutex inner_;
};

class [[nodiscard]] StaticMutexGuard {
 public:
  StaticMutexGuard(const StaticMutexGuard&) = delete;
  StaticMutexGuard& operator=(const StaticMutexGuard&) = delete;
  ~StaticMutexGuard() { lock_->raw_unlock(); }

 private:
  friend class StaticMutex;
  explicit StaticMutexGuard(StaticMutex& l) noexcept : lock_(&l) {}

  StaticMutex* lock_;
};

inline StaticMutexGuard StaticMutex::lock() noexcept {
  inner_.lock();
  return StaticMutexGuard(*this);
}

}  // namespace vrel::sync
