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
// holds are kept in that thread's own record (`unix_internal::HeldReads` below), not in the
// lock: the write path asks the record before it blocks, which detects this thread's own
// deadlock exactly, and the host's lock never grants the write lock while any reader holds it.
// A count of all readers kept in the lock would cost every read lock two locked
// read-modify-writes of a line that all readers share, for a check that cannot fire on this
// host. Exclusion is the platform lock's.
//
// `read` and `read_unlock` are inline, so that a read lock costs its caller the platform call
// and one access to the record each way; everything else about them (the panics, a second
// lock held at once) is out of line in the library.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

#include <pthread.h>

namespace vrel::sys::unix {
class RWLock;
}  // namespace vrel::sys::unix

namespace vrel::sys::unix::unix_internal {

// The record of the read locks the calling thread holds, one per thread.
//
// Each read lock held is one entry: `first` and `second` are two entries kept in place (the
// lock, or null), and the rest go to `more`, a heap array of `cap` (lock, count) entries of
// which `len` are used, unordered, each lock at most once and with a nonzero count, allocated
// on the first spill and released as soon as it empties again. The read locks the thread holds
// of a lock are the sum over all three places. A read lock takes `first` when it is free and
// releasing it frees `first` when it names that lock, so the common cases (no read lock held,
// or one) are one load and one store each way; a second read lock, of the same lock or another,
// takes `second`, and only a third spills to the heap.
//
// The record has no destructor and a constant initial value (all zero), so it works at any
// point of a thread's life; a thread that ends while still holding read locks of several locks
// (locks it can never release) leaves its small spill array behind. It is a plain thread-local
// of the library, reached from callers' inlined lock code through the static model: the
// library is loaded at start-up, so its thread-locals sit at a fixed offset from the thread
// pointer, and each access is one instruction rather than a call into the dynamic loader.
struct HeldRead {
  const RWLock* lock;
  usize count;
};
struct HeldReads {
  const RWLock* first;
  const RWLock* second;
  HeldRead* more;
  usize len;
  usize cap;
};
[[gnu::tls_model("initial-exec")]] VREL_API extern __thread HeldReads HELD_READS;

// The slow half of recording a read lock of `l`: `first` is taken.
[[gnu::noinline]] VREL_API void record_read_slow(HeldReads& h, const RWLock* l) noexcept;

// What `read` does when the platform call returned `r` != 0 or this thread holds the write
// lock: panics for the results the lock explains (releasing a read lock taken meanwhile), and
// returns for any other result, which the read lock ignores. (The caller's location comes in
// pieces, in registers: a `Location` object would be built in memory before every lock, for a
// call that almost never happens.)
VREL_COLD VREL_API void read_refused(RWLock& l, int r, Str file, u32 line, u32 col);

// The read locks the calling thread holds on `lock`, as far as the per-thread record knows.
VREL_API usize held_reads(const RWLock* lock) noexcept;

}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix {

class VREL_API RWLock {
 public:
  constexpr RWLock() noexcept = default;
  RWLock(const RWLock&) = delete;
  RWLock& operator=(const RWLock&) = delete;

  VREL_INLINE void read(Location loc = {}) {
    const int r = pthread_rwlock_rdlock(&inner_);
    // (`write_locked_` is only read once the read lock is held: it excludes any writer.)
    if (VREL_UNLIKELY(r != 0) || VREL_UNLIKELY(write_locked_)) {
      unix_internal::read_refused(*this, r, loc.file(), loc.line(), loc.column());
    }
    record_read();
  }
  // True when a read lock was taken without waiting.
  bool try_read() noexcept;
  // (The location by reference: a by-value one is copied through memory on every call.)
  void write(const Location& loc = {});
  // True when the write lock was taken without waiting.
  bool try_write() noexcept;
  VREL_INLINE void read_unlock() noexcept {
    if (VREL_UNLIKELY(!read_unlock_if_only())) read_unlock_slow();
  }
  // `read_unlock` when the record's first entry names this lock (the common case): forgets and
  // releases it, and returns true; otherwise does nothing and returns false.
  VREL_INLINE bool read_unlock_if_only() noexcept {
    unix_internal::HeldReads& h = unix_internal::HELD_READS;
    if (VREL_UNLIKELY(h.first != this)) return false;
    h.first = nullptr;
    raw_unlock();
    return true;
  }
  // The rest of `read_unlock`: the read lock is recorded further along.
  [[gnu::noinline]] void read_unlock_slow() noexcept;
  void write_unlock() noexcept;
  void destroy() noexcept;

 private:
  friend void unix_internal::read_refused(RWLock& l, int r, Str file, u32 line, u32 col);

  void raw_unlock() noexcept { (void)pthread_rwlock_unlock(&inner_); }
  // Enters a read lock of this lock, just taken, into the thread's record.
  VREL_INLINE void record_read() noexcept {
    unix_internal::HeldReads& h = unix_internal::HELD_READS;
    if (VREL_LIKELY(h.first == nullptr)) {
      h.first = this;
    } else {
      unix_internal::record_read_slow(h, this);
    }
  }

  pthread_rwlock_t inner_ = PTHREAD_RWLOCK_INITIALIZER;
  bool write_locked_ = false;
};

}  // namespace vrel::sys::unix
