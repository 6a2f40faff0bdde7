#include "vrel/system/sys/unix/rwlock.h"

#include "vrel/alloc/entry_points.h"
#include "vrel/core/str/str.h"
#include "vrel/system/panic/panicking.h"

#include <cerrno>

namespace vrel::sys::unix::unix_internal {

// The host's lock does not refuse the write lock to a thread that holds one of its read locks:
// it waits for that thread forever. So each thread records which locks it holds read locks of,
// and the write path asks before it blocks. The record must know every lock it holds, however
// many: one forgotten lock is one write that hangs instead of panicking.
constinit __thread HeldReads HELD_READS{};

namespace {

constexpr usize ENTRY_SIZE = sizeof(HeldRead);
constexpr usize ENTRY_ALIGN = alignof(HeldRead);

HeldRead* find_more(HeldReads& h, const RWLock* l) noexcept {
  for (usize i = 0; i < h.len; ++i)
    if (h.more[i].lock == l) return &h.more[i];
  return nullptr;
}

// Room for one more spilled entry: the array doubles (from 4).
VREL_COLD void grow(HeldReads& h) noexcept {
  const usize new_cap = h.cap == 0 ? 4 : h.cap * 2;
  usize new_size = 0;
  if (__builtin_mul_overflow(new_cap, ENTRY_SIZE, &new_size)) __vrel_alloc_error_handler(~usize{0}, ENTRY_ALIGN);
  void* p = h.cap == 0 ? __vrel_alloc(new_size, ENTRY_ALIGN)
                       : __vrel_realloc(h.more, h.cap * ENTRY_SIZE, ENTRY_ALIGN, new_size);
  if (p == nullptr) __vrel_alloc_error_handler(new_size, ENTRY_ALIGN);
  h.more = static_cast<HeldRead*>(p);
  h.cap = new_cap;
}

// Forgets one read lock of `l` recorded past `first` (the caller checked `first`).
void forget_read_slow(HeldReads& h, const RWLock* l) noexcept {
  if (h.second == l) {
    h.second = nullptr;
    return;
  }
  HeldRead* e = h.len == 0 ? nullptr : find_more(h, l);
  if (e == nullptr) return;  // not taken on this thread: nothing of ours to forget
  if (--e->count != 0) return;
  *e = h.more[--h.len];
  if (h.len == 0) {
    __vrel_dealloc(h.more, h.cap * ENTRY_SIZE, ENTRY_ALIGN);
    h.more = nullptr;
    h.cap = 0;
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

void record_read_slow(HeldReads& h, const RWLock* l) noexcept {
  if (h.second == nullptr) {
    h.second = l;
    return;
  }
  if (HeldRead* e = h.len == 0 ? nullptr : find_more(h, l)) {
    ++e->count;
    return;
  }
  if (h.len == h.cap) grow(h);
  h.more[h.len++] = {l, 1};
}

void read_refused(RWLock& l, int r, Str file, u32 line, u32 col) {
  const Location loc = Location::internal_constructor(file, line, col);
  if (r == EAGAIN) too_many_readers(loc);
  // This thread holds the write lock: the platform either refuses or, where it lets the same
  // thread in, the data would be seen half-written.
  if (r == EDEADLK || (r == 0 && l.write_locked_)) {
    if (r == 0) l.raw_unlock();
    read_deadlock(loc);
  }
}

usize held_reads(const RWLock* l) noexcept {
  HeldReads& h = HELD_READS;
  usize n = usize{h.first == l} + usize{h.second == l};
  if (h.len != 0) {
    if (const HeldRead* e = find_more(h, l)) n += e->count;
  }
  return n;
}

}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix {

bool RWLock::try_read() noexcept {
  if (pthread_rwlock_tryrdlock(&inner_) != 0) return false;
  if (VREL_UNLIKELY(write_locked_)) {
    raw_unlock();
    return false;
  }
  record_read();
  return true;
}

void RWLock::write(const Location& loc) {
  if (VREL_UNLIKELY(unix_internal::held_reads(this) != 0)) unix_internal::write_deadlock(loc);
  const int r = pthread_rwlock_wrlock(&inner_);
  if (VREL_UNLIKELY(r == EDEADLK || (r == 0 && write_locked_))) {
    if (r == 0) raw_unlock();
    unix_internal::write_deadlock(loc);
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

void RWLock::read_unlock_slow() noexcept {
  unix_internal::forget_read_slow(unix_internal::HELD_READS, this);
  raw_unlock();
}

void RWLock::write_unlock() noexcept {
  write_locked_ = false;
  raw_unlock();
}

void RWLock::destroy() noexcept { (void)pthread_rwlock_destroy(&inner_); }

}  // namespace vrel::sys::unix
