// Scoped threads: threads that may borrow from the caller's stack, because the scope they are
// spawned in waits for all of them before it returns.
//
//   vrel::Vec<int> data = ...;   int sum = 0;
//   vrel::thread::scope([&](const vrel::thread::Scope& s) { s.spawn([&] { sum = total(data); }); });
//
// `scope` calls its closure with a `Scope`; threads spawned through it (`Scope::spawn`, or
// `Builder::spawn_scoped`) may use anything that outlives the `scope` call. When the closure
// returns (or panics), `scope` blocks until every one of those threads has finished its
// closure, then returns the closure's value. A thread that ended with a panic and was not
// joined makes `scope` panic with "a scoped thread panicked" afterwards; a panic of the
// closure itself is resumed after the wait and takes precedence. `ScopedJoinHandle::join`
// gives a thread's value or panic payload; releasing the handle without joining detaches it
// (the scope still waits for it). A handle, like the `Scope`, belongs inside the closure: the
// scope's waiting ends when the threads finish, not when handles are released, and a handle
// kept past the scope refers to a thread whose borrows have ended. `Scope::spawn` panics with
// "failed to spawn thread: " + the host's error when no thread can be started.
#pragma once

#include "vrel/alloc/any_box.h"
#include "vrel/alloc/sync/arc.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/system/panic/panic.h"
#include "vrel/system/panic/try_call.h"
#include "vrel/system/thread/internal/spawn.h"
#include "vrel/system/thread/thread.h"

#include <type_traits>
#include <utility>

namespace vrel::thread {

class Scope;

template <class T>
class ScopedJoinHandle {
 public:
  Result<T, AnyBox> join(Location loc = {}) && { return std::move(inner_).join(loc); }
  const Thread& thread() const noexcept { return inner_.thread(); }
  bool is_finished() const noexcept { return inner_.is_finished(); }

  // (What the spawning functions wrap.)
  explicit ScopedJoinHandle(thread_internal::JoinInner<T>&& inner) noexcept : inner_(std::move(inner)) {}

 private:
  thread_internal::JoinInner<T> inner_;
};

class Scope {
 public:
  // (What `scope` makes.)
  explicit Scope(Arc<thread_internal::ScopeData>&& data) noexcept : data_(std::move(data)) {}
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  template <class F>
    requires std::is_invocable_v<std::decay_t<F>&>
  ScopedJoinHandle<thread_internal::Output<std::decay_t<F>>> spawn(F&& f, Location loc = {}) const {
    using T = thread_internal::Output<std::decay_t<F>>;
    io::Result<thread_internal::JoinInner<T>> r =
        thread_internal::spawn_unchecked(None, None, std::forward<F>(f), Some(data_), loc);
    return ScopedJoinHandle<T>(std::move(r).expect("failed to spawn thread", loc));
  }

  // The record the scope shares with its threads.
  const Arc<thread_internal::ScopeData>& data() const noexcept { return data_; }

 private:
  Arc<thread_internal::ScopeData> data_;
};

template <class F>
  requires std::is_invocable_v<F&, const Scope&>
std::invoke_result_t<F&, const Scope&> scope(F&& f, Location loc = {}) {
  using R = std::invoke_result_t<F&, const Scope&>;
  Scope s(Arc<thread_internal::ScopeData>::make(current(loc)));
  auto r = panicking::try_call([&]() -> R { return f(static_cast<const Scope&>(s)); });
  thread_internal::wait_for_scope(*s.data());
  if (VREL_UNLIKELY(r.is_err())) panic::resume_unwind(std::move(r).unwrap_err_unchecked());
  if (VREL_UNLIKELY(s.data()->a_thread_panicked())) thread_internal::scoped_thread_panicked(loc);
  if constexpr (!std::is_void_v<R>) return std::move(r).unwrap_unchecked();
}

}  // namespace vrel::thread

// ScopedJoinHandle { .. }
template <class T>
struct vrel::fmt::Debug<vrel::thread::ScopedJoinHandle<T>> {
  static fmt::Result fmt(const thread::ScopedJoinHandle<T>&, fmt::Formatter& f) {
    return f.debug_struct("ScopedJoinHandle").finish_non_exhaustive();
  }
};
