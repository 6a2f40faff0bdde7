// `RWLock`: the platform read-write lock, with the bookkeeping that turns a thread's own
// deadlock into a panic instead of a hang.
//
//   static vrel::sys::unix::RWLock L;   // the static initializer: usable at once, never moved
//   L.read();   ...   L.read_unlock();
//
// Any number of readers or one writer. Taking a read lock while this thread holds the write
// lock panics with "rwlock read lock would result in deadlock"; taking the write lock while this
// thread holds the write lock or a read lock panics with "rwlock write lock would result in
// deadlock"; more readers than the platform can count panic with "rwlock maximum reader count
// exceeded". Unlocks must match a lock held by the calling thread (locks are released on the
// thread that took them). Not copyable or movable: the platform lock must stay where it was
// first used (`sync::RwLock` boxes one). `destroy` releases it once nobody uses it.
//
// Fields: `inner_` the platform lock; `num_readers_`, the read locks held through this object
// (atomic: readers change it concurrently); `write_locked_`, true while the write lock is held
// (read and written only by threads holding the platform lock, so plain). Both only serve the
// deadlock checks; exclusion is the platform lock's.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/types.h"

#include <atomic>
#include <pthread.h>

namespace vrel::sys::unix {

class VREL_API RWLock {
 public:
  constexpr RWLock() noexcept = default;
  RWLock(const RWLock&) = delete;
  RWLock& operator=(const RWLock&) = delete;

  void read(Location loc = {});
  // True when a read lock was taken without waiting.
  bool try_read() noexcept;
  void write(Location loc = {});
  // True when the write lock was taken without waiting.
  bool try_write() noexcept;
  void read_unlock() noexcept;
  void write_unlock() noexcept;
  void destroy() noexcept;

  // The read locks held through this lock right now, by all threads.
  usize num_readers() const noexcept { return num_readers_.load(std::memory_order_relaxed); }

 private:
  void raw_unlock() noexcept { (void)pthread_rwlock_unlock(&inner_); }

  pthread_rwlock_t inner_ = PTHREAD_RWLOCK_INITIALIZER;
  std::atomic<usize> num_readers_{0};
  bool write_locked_ = false;
};

namespace unix_internal {
// The read locks the calling thread holds on `lock`, as far as the per-thread record knows.
VREL_API usize held_reads(const RWLock* lock) noexcept;
}  // namespace unix_internal

}  // namespace vrel::sys::unix
