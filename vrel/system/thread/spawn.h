// Starting a thread that runs a closure, and waiting for what it hands back.
//
//   vrel::thread::JoinHandle<int> h = vrel::thread::spawn([] { return 6 * 7; });
//   vrel::Result<int, vrel::AnyBox> r = std::move(h).join();   // Ok(42), or the panic's payload
//
// The closure is moved to the new thread and runs there inside a panic boundary: a panic ends
// only that thread (its report, from the panic hook, names the thread, or says "<unnamed>"),
// and `join` returns its payload as the error, as `panic::catch_unwind` would. The thread gets
// its own `Thread` identity (`JoinHandle::thread`, the same record its `thread::current()`
// gives), the default stack size (`VREL_MIN_STACK`, else 2 MiB) and the spawner's output
// capture. The closure must own everything it uses, since the thread may outlive the
// spawner's frame (`thread::scope` is the form for borrowing). Releasing a `JoinHandle`
// without joining detaches the thread: it runs on and its result is released when it ends.
// `spawn` panics with "failed to spawn thread: " + the host's error when no thread can be
// started; `Builder::spawn` ("vrel/system/thread/builder.h") returns that error instead.
// `join` blocks until the thread has ended.
#pragma once

#include "vrel/alloc/any_box.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/system/thread/internal/spawn.h"
#include "vrel/system/thread/thread.h"

#include <type_traits>
#include <utility>

namespace vrel::thread {

template <class T>
class JoinHandle {
 public:
  // Waits for the thread to end: its value, or the payload of the panic it ended with.
  Result<T, AnyBox> join(Location loc = {}) && { return std::move(inner_).join(loc); }
  // The thread's identity.
  const Thread& thread() const noexcept { return inner_.thread(); }
  // Whether the thread has finished its closure (it may still be on its way out).
  bool is_finished() const noexcept { return inner_.is_finished(); }

  // (What the spawning functions wrap.)
  explicit JoinHandle(thread_internal::JoinInner<T>&& inner) noexcept : inner_(std::move(inner)) {}

 private:
  thread_internal::JoinInner<T> inner_;
};

template <class F>
  requires std::is_invocable_v<std::decay_t<F>&>
JoinHandle<thread_internal::Output<std::decay_t<F>>> spawn(F&& f, Location loc = {}) {
  using T = thread_internal::Output<std::decay_t<F>>;
  io::Result<thread_internal::JoinInner<T>> r =
      thread_internal::spawn_unchecked(None, None, std::forward<F>(f), None, loc);
  return JoinHandle<T>(std::move(r).expect("failed to spawn thread", loc));
}

}  // namespace vrel::thread

// JoinHandle { .. }
template <class T>
struct vrel::fmt::Debug<vrel::thread::JoinHandle<T>> {
  static fmt::Result fmt(const thread::JoinHandle<T>&, fmt::Formatter& f) {
    return f.debug_struct("JoinHandle").finish_non_exhaustive();
  }
};
