// `MovableMutex`: a platform mutex in a heap block of its own, for lock types whose owners move.
//
//   vrel::sync::MovableMutex m;   // normal type: a second lock by the owner hangs
//   m.raw_lock();   ...   m.raw_unlock();
//
// The block (64 bytes, aligned to 64: one cache line, so that the lock word shares it with
// nothing) holds one `sys::unix::Mutex` created with the normal type; it never moves while
// its owner does, so its address also identifies the lock (the condition variable's
// same-mutex check relies on that). Creating one allocates (exhaustion goes to the allocation
// error handler) and panics when the platform refuses to create the mutex. Moving leaves the
// source empty: it may then only be destroyed. The owner releases it only when nobody holds
// or waits for it.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/system/sys/unix/mutex.h"

#include <utility>

namespace vrel::sync {

class VREL_API MovableMutex {
 public:
  MovableMutex();
  MovableMutex(MovableMutex&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
  MovableMutex& operator=(MovableMutex&&) = delete;
  MovableMutex(const MovableMutex&) = delete;
  MovableMutex& operator=(const MovableMutex&) = delete;
  ~MovableMutex() {
    if (m_ != nullptr) release(m_);
  }

  void raw_lock() const noexcept { m_->lock(); }
  bool try_lock() const noexcept { return m_->try_lock(); }
  void raw_unlock() const noexcept { m_->unlock(); }

  // The platform mutex, for condition variables.
  sys::unix::Mutex& raw() const noexcept { return *m_; }

 private:
  static void release(sys::unix::Mutex* m) noexcept;

  sys::unix::Mutex* m_;
};

}  // namespace vrel::sync
