#include "vrel/system/sys/unix/rwlock.h"

#include "vrel/alloc/entry_points.h"
#include "vrel/core/str/str.h"
#include "vrel/system/panic/panicking.h"

#include <cerrno>

namespace vrel::sys::unix {

namespace {

// The host's lock does not refuse the write lock to a thread that holds one of its read locks:
// it waits for that thread forever. So each thread records which locks it holds read locks of,
// and the write path asks before it blocks. The record must know every lock it holds, however
// many: one forgotten lock is one write that hangs instead of panicking.
//
// Layout: `first`, one inline (lock, count) entry, serves the common cases (no read lock, or
// read locks of one lock) without touching anything else; further locks go to `more`, a heap
// array of `cap` entries of which `len` are used, unordered, allocated on the first spill and
// released as soon as it empties again. An entry with count 0 does not exist: `first.lock` is
// null then, and a spilled entry is removed. A lock appears at most once in the whole record.
// The record has no destructor and a constant initial value, so it works at any point of a
// thread's life; a thread that ends while still holding read locks of several locks (a lock
// it can never release) leaves its small spill array behind.
struct HeldRead {
  const RWLock* lock;
  usize count;
};
struct HeldReads {
  HeldRead first;
  HeldRead* more;
  usize len;
  usize cap;
};
[[gnu::tls_model("initial-exec")]] constinit thread_local HeldReads HELD{};

constexpr usize ENTRY_SIZE = sizeof(HeldRead);
constexpr usize ENTRY_ALIGN = alignof(HeldRead);

HeldRead* find_more(HeldReads& h, const RWLock* l) noexcept {
  for (usize i = 0; i < h.len; ++i)
    if (h.more[i].lock == l) return &h.more[i];
  return nullptr;
}

[[gnu::noinline]] void record_read_slow(HeldReads& h, const RWLock* l) noexcept {
  if (HeldRead* e = find_more(h, l)) {
    ++e->count;
    return;
  }
  if (h.first.lock == nullptr) {
    h.first = {l, 1};
    return;
  }
  if (h.len == h.cap) {
    const usize new_cap = h.cap == 0 ? 4 : h.cap * 2;
    usize new_size = 0;
    if (__builtin_mul_overflow(new_cap, ENTRY_SIZE, &new_size)) __vrel_alloc_error_handler(~usize{0}, ENTRY_ALIGN);
    void* p = h.cap == 0 ? __vrel_alloc(new_size, ENTRY_ALIGN)
                         : __vrel_realloc(h.more, h.cap * ENTRY_SIZE, ENTRY_ALIGN, new_size);
    if (p == nullptr) __vrel_alloc_error_handler(new_size, ENTRY_ALIGN);
    h.more = static_cast<HeldRead*>(p);
    h.cap = new_cap;
  }
  h.more[h.len++] = {l, 1};
}

VREL_INLINE void record_read(const RWLock* l) noexcept {
  HeldReads& h = HELD;
  if (VREL_LIKELY(h.first.lock == l)) {
    ++h.first.count;
  } else if (VREL_LIKELY(h.first.lock == nullptr && h.len == 0)) {
    h.first = {l, 1};
  } else {
    record_read_slow(h, l);
  }
}

[[gnu::noinline]] void forget_read_slow(HeldReads& h, const RWLock* l) noexcept {
  HeldRead* e = find_more(h, l);
  if (e == nullptr) return;  // not taken on this thread: nothing of ours to forget
  if (--e->count != 0) return;
  *e = h.more[--h.len];
  if (h.len == 0) {
    __vrel_dealloc(h.more, h.cap * ENTRY_SIZE, ENTRY_ALIGN);
    h.more = nullptr;
    h.cap = 0;
  }
}

VREL_INLINE void forget_read(const RWLock* l) noexcept {
  HeldReads& h = HELD;
  if (VREL_LIKELY(h.first.lock == l)) {
    if (--h.first.count == 0) h.first.lock = nullptr;
  } else {
    forget_read_slow(h, l);
  }
}

// Fixed texts: the text itself is the payload and the hook sees no format request.
[[noreturn]] VREL_COLD void read_deadlock(const Location& loc) {
  panicking::begin_panic(Str("rwlock read lock would result in deadlock"), loc);
}
[[noreturn]] VREL_COLD void write_deadlock(const Location& loc) {
  panicking::begin_panic(Str("rwlock write lock would result in deadlock"), loc);
}
[[noreturn]] VREL_COLD void too_many_readers(const Location& loc) {
  panicking::begin_panic(Str("rwlock maximum reader count exceeded"), loc);
}

}  // namespace

}  // namespace vrel::sys::unix

namespace vrel::sys::unix::unix_internal {
usize held_reads(const RWLock* l) noexcept {
  HeldReads& h = HELD;
  if (h.first.lock == l) return h.first.count;
  const HeldRead* e = h.len == 0 ? nullptr : find_more(h, l);
  return e == nullptr ? 0 : e->count;
}
}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix {

void RWLock::read(const Location& loc) {
  const int r = pthread_rwlock_rdlock(&inner_);
  if (VREL_UNLIKELY(r == EAGAIN)) too_many_readers(loc);
  // This thread holds the write lock: the platform either refuses or, where it lets the same
  // thread in, the data would be seen half-written.
  if (VREL_UNLIKELY(r == EDEADLK || (r == 0 && write_locked_))) {
    if (r == 0) raw_unlock();
    read_deadlock(loc);
  }
  record_read(this);
}

bool RWLock::try_read() noexcept {
  if (pthread_rwlock_tryrdlock(&inner_) != 0) return false;
  if (VREL_UNLIKELY(write_locked_)) {
    raw_unlock();
    return false;
  }
  record_read(this);
  return true;
}

void RWLock::write(const Location& loc) {
  if (VREL_UNLIKELY(unix_internal::held_reads(this) != 0)) write_deadlock(loc);
  const int r = pthread_rwlock_wrlock(&inner_);
  if (VREL_UNLIKELY(r == EDEADLK || (r == 0 && write_locked_))) {
    if (r == 0) raw_unlock();
    write_deadlock(loc);
  }
  write_locked_ = true;
}

bool RWLock::try_write() noexcept {
  if (pthread_rwlock_trywrlock(&inner_) != 0) return false;
  if (VREL_UNLIKELY(write_locked_)) {
    raw_unlock();
    return false;
  }
  write_locked_ = true;
  return true;
}

void RWLock::read_unlock() noexcept {
  forget_read(this);
  raw_unlock();
}

void RWLock::write_unlock() noexcept {
  write_locked_ = false;
  raw_unlock();
}

void RWLock::destroy() noexcept { (void)pthread_rwlock_destroy(&inner_); }

}  // namespace vrel::sys::unix
