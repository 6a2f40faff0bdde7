// `ReentrantMutex<T>`: a lock that its holder may take again, around a value it shares out
// read-only; `ReentrantMutexGuard<T>`, one hold of it.
//
//   static vrel::sync::ReentrantMutex<Stream> OUT(std::in_place);   OUT.init();   // once, in place
//   { auto g = OUT.lock();   auto again = OUT.lock();   g->write(...); }   // two holds, two releases
//
// The platform mutex is held in place, so the lock is neither copyable nor movable, and `init`
// (which makes it recursive) must run once, at the lock's final address, before first use;
// it panics with "called `Result::unwrap()` on an `Err` value: " and the platform error when
// the platform refuses. `lock` blocks while another thread holds the lock; the holding thread
// gets in at once, and each guard releases one hold. Since several guards of one thread may be
// alive together, they give shared (const) access only: state that changes goes behind a cell
// that checks its own borrows. No poisoning. Guards are released on the thread that took them.
// Releasing the lock itself destroys the platform mutex: only once nobody holds or waits for it.
#pragma once

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/mutex.h"
#include "vrel/system/sys/unix/mutex.h"

#include <type_traits>
#include <utility>

namespace vrel::sync {

template <class T>
class ReentrantMutexGuard;

template <class T>
class ReentrantMutex {
 public:
  explicit constexpr ReentrantMutex(T value) : data_(std::move(value)) {}
  template <class... A>
  explicit constexpr ReentrantMutex(std::in_place_t, A&&... args) : data_(std::forward<A>(args)...) {}
  ReentrantMutex(const ReentrantMutex&) = delete;
  ReentrantMutex& operator=(const ReentrantMutex&) = delete;
  ~ReentrantMutex() { inner_.destroy(); }

  // Makes the platform mutex recursive, in place. Once, before first use.
  void init() { inner_.init(); }

  ReentrantMutexGuard<T> lock() const noexcept {
    inner_.lock();
    return ReentrantMutexGuard<T>(*this);
  }
  Option<ReentrantMutexGuard<T>> try_lock() const noexcept {
    if (!inner_.try_lock()) return None;
    return ReentrantMutexGuard<T>(*this);
  }

 private:
  friend class ReentrantMutexGuard<T>;

  mutable sys::unix::ReentrantMutex inner_;
  T data_;
};

template <class T>
class [[nodiscard]] ReentrantMutexGuard {
 public:
  ReentrantMutexGuard(ReentrantMutexGuard&& o) noexcept : lock_(std::exchange(o.lock_, nullptr)) {}
  ReentrantMutexGuard& operator=(ReentrantMutexGuard&&) = delete;
  ReentrantMutexGuard(const ReentrantMutexGuard&) = delete;
  ReentrantMutexGuard& operator=(const ReentrantMutexGuard&) = delete;
  ~ReentrantMutexGuard() {
    if (lock_ != nullptr) lock_->inner_.unlock();
  }

  const T& operator*() const noexcept { return lock_->data_; }
  const T* operator->() const noexcept { return &lock_->data_; }

 private:
  friend class ReentrantMutex<T>;
  explicit ReentrantMutexGuard(const ReentrantMutex<T>& l) noexcept : lock_(&l) {}

  const ReentrantMutex<T>* lock_;
};

}  // namespace vrel::sync

namespace vrel::fmt {

// ReentrantMutex { data: <value> }, or <locked> while another thread holds it.
template <class T>
  requires Implements<Debug, T>
struct Debug<sync::ReentrantMutex<T>> {
  static Result fmt(const sync::ReentrantMutex<T>& m, Formatter& f) {
    DebugStruct d = f.debug_struct("ReentrantMutex");
    Option<sync::ReentrantMutexGuard<T>> g = m.try_lock();
    if (g.is_some())
      d.field("data", **g);
    else
      d.field("data", sync::sync_internal::LockedPlaceholder{});
    return d.finish();
  }
};

}  // namespace vrel::fmt
