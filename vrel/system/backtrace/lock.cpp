#include "vrel/system/backtrace/lock.h"

#include "vrel/system/sync/static_mutex.h"

namespace vrel::backtrace {

namespace {
constinit sync::StaticMutex LOCK;
// HELD: whether this thread holds LOCK (only its own thread reads or writes it).
[[gnu::tls_model("initial-exec")]] constinit thread_local bool HELD = false;
}  // namespace

LockGuard lock() noexcept {
  LOCK.raw_lock();
  HELD = true;
  return LockGuard();
}

LockGuard::~LockGuard() {
  HELD = false;
  LOCK.raw_unlock();
}

bool held_by_current_thread() noexcept { return HELD; }

}  // namespace vrel::backtrace
