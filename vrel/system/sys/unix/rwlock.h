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
// Fields: `inner_` the platform lock; `write_locked_`, true while the write lock is held (read
// and written only by threads holding the platform lock, so plain). The read locks a thread
// holds are kept in that thread's own record (see "rwlock.cpp"), not in the lock: the write
// path asks the record before it blocks, which detects this thread's own deadlock exactly, and
// the host's lock never grants the write lock while any reader holds it. A count of all
// readers kept in the lock would cost every read lock two locked read-modify-writes of a line
// that all readers share, for a check that cannot fire on this host. Exclusion is the
// platform lock's.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/types.h"

#include <pthread.h>

namespace vrel::sys::unix {

class VREL_API RWLock {
 public:
  constexpr RWLock() noexcept = default;
  RWLock(const RWLock&) = delete;
  RWLock& operator=(const RWLock&) = delete;

  // (The location by reference: a by-value one is copied through memory on every call.)
  void read(const Location& loc = {});
  // True when a read lock was taken without waiting.
  bool try_read() noexcept;
  void write(const Location& loc = {});
  // True when the write lock was taken without waiting.
  bool try_write() noexcept;
  void read_unlock() noexcept;
  void write_unlock() noexcept;
  void destroy() noexcept;

 private:
  void raw_unlock() noexcept { (void)pthread_rwlock_unlock(&inner_); }

  pthread_rwlock_t inner_ = PTHREAD_RWLOCK_INITIALIZER;
  bool write_locked_ = false;
};

}  // namespace vrel::sys::unix

namespace vrel::sys::unix::unix_internal {
// The read locks the calling thread holds on `lock`, as far as the per-thread record knows.
VREL_API usize held_reads(const RWLock* lock) noexcept;
}  // namespace vrel::sys::unix::unix_internal
