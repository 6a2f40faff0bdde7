// `StaticRWLock`: a process-wide read-write lock for the library's own statics, and its guards.
//
//   static vrel::sync::StaticRWLock HOOK_LOCK;
//   { auto g = HOOK_LOCK.read();   ...   }   // read lock released at scope exit
//
// Constant-initialized and never destroyed. Many readers or one writer; a thread's own
// deadlocks panic instead of hanging: "rwlock read lock would result in deadlock" (a read lock
// while holding the write lock), "rwlock write lock would result in deadlock" (the write lock
// while holding either), "rwlock maximum reader count exceeded". No poisoning. Guards are
// released on the thread that took them.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/system/sys/unix/rwlock.h"

namespace vrel::sync {

class StaticRWLockReadGuard;
class StaticRWLockWriteGuard;

class StaticRWLock {
 public:
  constexpr StaticRWLock() noexcept = default;
  StaticRWLock(const StaticRWLock&) = delete;
  StaticRWLock& operator=(const StaticRWLock&) = delete;

  [[nodiscard]] StaticRWLockReadGuard read(Location loc = {});
  [[nodiscard]] StaticRWLockWriteGuard write(Location loc = {});

  sys::unix::RWLock& raw() noexcept { return inner_; }

 private:
  sys::unix::RWLock inner_;
};

class [[nodiscard]] StaticRWLockReadGuard {
 public:
  StaticRWLockReadGuard(const StaticRWLockReadGuard&) = delete;
  StaticRWLockReadGuard& operator=(const StaticRWLockReadGuard&) = delete;
  ~StaticRWLockReadGuard() { lock_->read_unlock(); }

 private:
  friend class StaticRWLock;
  explicit StaticRWLockReadGuard(sys::unix::RWLock& l) noexcept : lock_(&l) {}
  sys::unix::RWLock* lock_;
};

class [[nodiscard]] StaticRWLockWriteGuard {
 public:
  StaticRWLockWriteGuard(const StaticRWLockWriteGuard&) = delete;
  StaticRWLockWriteGuard& operator=(const StaticRWLockWriteGuard&) = delete;
  ~StaticRWLockWriteGuard() { lock_->write_unlock(); }

 private:
  friend class StaticRWLock;
  explicit StaticRWLockWriteGuard(sys::unix::RWLock& l) noexcept : lock_(&l) {}
  sys::unix::RWLock* lock_;
};

inline StaticRWLockReadGuard StaticRWLock::read(Location loc) {
  inner_.read(loc);
  return StaticRWLockReadGuard(inner_);
}
inline StaticRWLockWriteGuard StaticRWLock::write(Location loc) {
  inner_.write(loc);
  return StaticRWLockWriteGuard(inner_);
}

}  // namespace vrel::sync
