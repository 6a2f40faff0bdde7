#include "vrel/system/backtrace/lock.h"

#include "vrel/system/sync/static_mutex.h"

namespace vrel::backtrace {

namespace {
constinit sync::StaticMutex LOCK;
}  // namespace

LockGuard lock() noexcept {
  LOCK.raw_lock();
  return LockGuard();
}

LockGuard::~LockGuard() { LOCK.raw_unlock(); }

}  // namespace vrel::backtrace
