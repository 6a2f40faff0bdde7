// The global backtrace lock: one process-wide lock that every stack walk that resolves or
// prints, and every use of the symbolization cache, runs under.
//
//   { vrel::backtrace::LockGuard g = vrel::backtrace::lock();   ...walk, resolve_unsynchronized...   }
//
// It serializes the cache, which has no lock of its own, and keeps concurrent backtraces from
// interleaving their output. It is not reentrant: code holding it must not take it again
// (capture, resolve or print another backtrace), or it hangs. Blocks while another thread
// holds it. The guard unlocks when released, also when released by unwinding.
#pragma once

#include "vrel/core/macros.h"

namespace vrel::backtrace {

class [[nodiscard]] LockGuard {
 public:
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  VREL_API ~LockGuard();

 private:
  friend LockGuard lock() noexcept;
  LockGuard() noexcept = default;
};

VREL_API LockGuard lock() noexcept;

// Whether the calling thread holds the lock: a panic raised under it (by the resolver's guard)
// must not wait for it in its own report.
VREL_API bool held_by_current_thread() noexcept;

}  // namespace vrel::backtrace
