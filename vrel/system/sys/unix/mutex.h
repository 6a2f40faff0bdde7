// The platform mutexes: `Mutex` (normal type), `ReentrantMutex` (recursive type) and
// `PthreadMutexAttr`, the owner of the attribute object both are created with.
//
//   static vrel::sys::unix::Mutex M;   // the static initializer: usable at once, never moved
//   M.lock();   ...   M.unlock();
//
// Both hold a `pthread_mutex_t` in place: it must never move once used, so neither type can be
// copied or moved (`sync::Mutex` and `sync::MovableMutex` keep one in a heap block, so that
// their owners may move). A `Mutex` holds the platform's static initializer; `init` re-creates
// it with the normal type, so that a second lock by its owner hangs instead of being
// undefined. A `ReentrantMutex`
// holds the static initializer until `init` makes it recursive in place: after that its owner
// may lock it again, and each lock needs one unlock. Unlocking a mutex the thread does not hold
// is a contract violation. A failing creation call panics with "called `Result::unwrap()` on an
// `Err` value: " and the `io::Error` of its code; unexpected results of lock calls are ignored.
// Neither type releases anything by itself: `destroy` does, once nobody uses the mutex.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <pthread.h>

namespace vrel::sys::unix::unix_internal {
// The panic of a failed creation call with result `code` (nonzero).
[[noreturn]] VREL_COLD VREL_API void creation_failed(int code);
// Creation calls report failure as a nonzero result (never through errno).
VREL_INLINE void check(int result) {
  if (VREL_UNLIKELY(result != 0)) creation_failed(result);
}
}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix {

// Owns an initialized `pthread_mutexattr_t`; releasing it destroys the attribute.
class VREL_API PthreadMutexAttr {
 public:
  // pthread_mutexattr_init; panics when it fails.
  PthreadMutexAttr();
  PthreadMutexAttr(const PthreadMutexAttr&) = delete;
  PthreadMutexAttr& operator=(const PthreadMutexAttr&) = delete;
  ~PthreadMutexAttr() { (void)pthread_mutexattr_destroy(&attr_); }

  // pthread_mutexattr_settype; panics when it fails.
  void settype(int type);
  const pthread_mutexattr_t* get() const noexcept { return &attr_; }

 private:
  pthread_mutexattr_t attr_;
};

class VREL_API Mutex {
 public:
  constexpr Mutex() noexcept = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Re-creates the mutex in place with the normal type. Only before first use.
  void init();

  void lock() noexcept { (void)pthread_mutex_lock(&inner_); }
  // True when the lock was taken.
  bool try_lock() noexcept { return pthread_mutex_trylock(&inner_) == 0; }
  void unlock() noexcept { (void)pthread_mutex_unlock(&inner_); }
  // Only once nobody holds or waits for the mutex; it may not be used afterwards.
  void destroy() noexcept { (void)pthread_mutex_destroy(&inner_); }

  // The platform mutex, for condition variables.
  pthread_mutex_t* raw() noexcept { return &inner_; }

 private:
  pthread_mutex_t inner_ = PTHREAD_MUTEX_INITIALIZER;
};

class VREL_API ReentrantMutex {
 public:
  // Uninitialized: the static initializer, waiting for `init` at the final address.
  constexpr ReentrantMutex() noexcept = default;
  ReentrantMutex(const ReentrantMutex&) = delete;
  ReentrantMutex& operator=(const ReentrantMutex&) = delete;

  // Makes the mutex recursive, in place. Once, before first use, at the final address.
  void init();

  void lock() noexcept { (void)pthread_mutex_lock(&inner_); }
  bool try_lock() noexcept { return pthread_mutex_trylock(&inner_) == 0; }
  void unlock() noexcept { (void)pthread_mutex_unlock(&inner_); }
  void destroy() noexcept { (void)pthread_mutex_destroy(&inner_); }

 private:
  pthread_mutex_t inner_ = PTHREAD_MUTEX_INITIALIZER;
};

}  // namespace vrel::sys::unix
