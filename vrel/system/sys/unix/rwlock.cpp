#include "vrel/system/sys/unix/rwlock.h"

#include "vrel/core/panicking.h"

#include <cerrno>

namespace vrel::sys::unix {

namespace {

// The host's lock does not refuse the write lock to a thread that holds one of its read locks:
// it waits for that thread forever. So each thread records which locks it holds read locks of,
// and the write path asks before it blocks. The record is a few fixed slots (lock, count);
// a thread holding read locks of more distinct locks than that at once keeps the extra ones
// unrecorded, and only those lose the check. No destructor and a constant initial value: it
// works at any point of a thread's life.
struct HeldReads {
  static constexpr usize SLOTS = 8;
  const RWLock* lock[SLOTS];
  usize count[SLOTS];
};
[[gnu::tls_model("initial-exec")]] constinit thread_local HeldReads HELD{};

void record_read(const RWLock* l) noexcept {
  usize free = HeldReads::SLOTS;
  for (usize i = 0; i < HeldReads::SLOTS; ++i) {
    if (HELD.lock[i] == l) {
      ++HELD.count[i];
      return;
    }
    if (HELD.lock[i] == nullptr && free == HeldReads::SLOTS) free = i;
  }
  if (free != HeldReads::SLOTS) {
    HELD.lock[free] = l;
    HELD.count[free] = 1;
  }
}

void forget_read(const RWLock* l) noexcept {
  for (usize i = 0; i < HeldReads::SLOTS; ++i) {
    if (HELD.lock[i] == l) {
      if (--HELD.count[i] == 0) HELD.lock[i] = nullptr;
      return;
    }
  }
}

[[noreturn]] VREL_COLD void read_deadlock(const Location& loc) {
  panicking::panic("rwlock read lock would result in deadlock", loc);
}
[[noreturn]] VREL_COLD void write_deadlock(const Location& loc) {
  panicking::panic("rwlock write lock would result in deadlock", loc);
}

}  // namespace

namespace unix_internal {
usize held_reads(const RWLock* l) noexcept {
  for (usize i = 0; i < HeldReads::SLOTS; ++i)
    if (HELD.lock[i] == l) return HELD.count[i];
  return 0;
}
}  // namespace unix_internal

void RWLock::read(Location loc) {
  const int r = pthread_rwlock_rdlock(&inner_);
  if (VREL_UNLIKELY(r == EAGAIN)) panicking::panic("rwlock maximum reader count exceeded", loc);
  // This thread holds the write lock: the platform either refuses or, where it lets the same
  // thread in, the data would be seen half-written.
  if (VREL_UNLIKELY(r == EDEADLK || (r == 0 && write_locked_))) {
    if (r == 0) raw_unlock();
    read_deadlock(loc);
  }
  num_readers_.fetch_add(1, std::memory_order_relaxed);
  record_read(this);
}

bool RWLock::try_read() noexcept {
  if (pthread_rwlock_tryrdlock(&inner_) != 0) return false;
  if (VREL_UNLIKELY(write_locked_)) {
    raw_unlock();
    return false;
  }
  num_readers_.fetch_add(1, std::memory_order_relaxed);
  record_read(this);
  return true;
}

void RWLock::write(Location loc) {
  if (VREL_UNLIKELY(unix_internal::held_reads(this) != 0)) write_deadlock(loc);
  const int r = pthread_rwlock_wrlock(&inner_);
  // Readers leave `num_readers_` before they release the platform lock, so once the write
  // lock is ours a nonzero count can only be a reader the platform let through with us.
  if (VREL_UNLIKELY(r == EDEADLK || (r == 0 && write_locked_) || num_readers_.load(std::memory_order_relaxed) != 0)) {
    if (r == 0) raw_unlock();
    write_deadlock(loc);
  }
  write_locked_ = true;
}

bool RWLock::try_write() noexcept {
  if (pthread_rwlock_trywrlock(&inner_) != 0) return false;
  if (VREL_UNLIKELY(write_locked_ || num_readers_.load(std::memory_order_relaxed) != 0)) {
    raw_unlock();
    return false;
  }
  write_locked_ = true;
  return true;
}

void RWLock::read_unlock() noexcept {
  forget_read(this);
  num_readers_.fetch_sub(1, std::memory_order_relaxed);
  raw_unlock();
}

void RWLock::write_unlock() noexcept {
  write_locked_ = false;
  raw_unlock();
}

void RWLock::destroy() noexcept { (void)pthread_rwlock_destroy(&inner_); }

}  // namespace vrel::sys::unix
