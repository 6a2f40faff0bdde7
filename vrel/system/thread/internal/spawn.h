// What `thread::spawn`, `Builder::spawn` and the scoped forms share: the packet through which a
// thread hands its result back, the record a scope shares with its threads, and the spawn
// itself. Compiled into callers; the non-generic steps are calls into the library.
//
//   io::Result<JoinInner<int>> r = spawn_unchecked(None, None, [] { return 7; }, None, loc);
//   int v = std::move(r).unwrap().join(loc).unwrap();
//
// The packet is shared by the spawning side (inside the join handle) and the thread. The
// thread writes its result (the closure's value or the payload of the panic it ended with)
// exactly once, then lets go of its share; `join` reads it only after the host has reported
// the thread ended, so the two never touch the result at the same time.
#pragma once

#include "vrel/alloc/any_box.h"
#include "vrel/alloc/boxed_fn_once.h"
#include "vrel/alloc/string.h"
#include "vrel/alloc/sync/arc.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/panicking.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/io/capture.h"
#include "vrel/system/io/error.h"
#include "vrel/system/panic/try_call.h"
#include "vrel/system/sys/unix/thread.h"
#include "vrel/system/sys_common/backtrace_markers.h"
#include "vrel/system/sys_common/min_stack.h"
#include "vrel/system/thread/thread.h"

#include <atomic>
#include <type_traits>
#include <utility>

namespace vrel::thread::thread_internal {

// What a thread running `F` hands back: its value, or `Unit` when it returns nothing.
template <class F>
using Output = panicking::try_call_internal::Output<std::invoke_result_t<F&>>;

// The record a scope shares with the threads spawned in it.
//   num_running_threads  threads spawned in the scope that have not finished their closure;
//                        the scope waits for it to be 0. Each thread's decrement (releasing)
//                        is its last touch of anything the scope's caller lends it.
//   a_thread_panicked    set when the result of a thread that ended with a panic is released
//                        without having been taken by `join`.
//   main_thread          the thread waiting in the scope, unparked by the last decrement.
class VREL_API ScopeData {
 public:
  explicit ScopeData(Thread main) noexcept : main_thread_(std::move(main)) {}

  // Panics with "too many running threads in thread scope" long before the count could wrap.
  // (Shared through an `Arc`: the operations synchronize among themselves.)
  void increment_num_running_threads(Location loc) const;
  void decrement_num_running_threads() const;
  void mark_panicked() const noexcept { a_thread_panicked_.store(true, std::memory_order_relaxed); }

  usize num_running_threads() const noexcept { return num_running_threads_.load(std::memory_order_acquire); }
  bool a_thread_panicked() const noexcept { return a_thread_panicked_.load(std::memory_order_relaxed); }

 private:
  mutable std::atomic<usize> num_running_threads_{0};
  mutable std::atomic<bool> a_thread_panicked_{false};
  Thread main_thread_;
};

// Blocks until no thread of the scope is running any more.
VREL_API void wait_for_scope(const ScopeData& data);
[[noreturn]] VREL_COLD VREL_API void scoped_thread_panicked(Location loc);
// The end of a thread whose result panicked while it was released: nobody is left to take it.
[[noreturn]] VREL_COLD VREL_API void result_panicked_on_drop() noexcept;

// The first steps on the new thread, before its closure runs: names the host's thread, carries
// the spawner's output capture over and records `their_thread` as the thread's identity with
// its stack guard.
VREL_API void enter(Thread their_thread, Option<io::LocalStream> capture);

template <class T>
class Packet {
 public:
  explicit Packet(Option<Arc<ScopeData>> s) noexcept : scope(std::move(s)) {}
  Packet(const Packet&) = delete;
  Packet& operator=(const Packet&) = delete;

  ~Packet() {
    if (result.is_none()) return;
    const bool unhandled_panic = result->is_err();
    if (std::is_trivially_destructible_v<T> && !unhandled_panic) return;
    // The value's or the payload's destructor is the program's code.
    auto r = panicking::try_call([this] { (void)result.take(); });
    if (VREL_UNLIKELY(r.is_err())) result_panicked_on_drop();
    if (unhandled_panic && scope.is_some()) (*scope)->mark_panicked();
  }

  // Written once by the thread; read by `join` once the thread has ended.
  mutable Option<Result<T, AnyBox>> result;
  Option<Arc<ScopeData>> scope;
};

template <class T>
class JoinInner {
 public:
  JoinInner(sys::unix::thread::Thread&& native, Thread&& thread, Arc<Packet<T>>&& packet) noexcept
      : native_(std::move(native)), thread_(std::move(thread)), packet_(std::move(packet)) {}

  Result<T, AnyBox> join(Location loc) && {
    std::move(native_).join(loc);
    // The thread has let go of its share: this handle is the packet's only owner now.
    Packet<T>* p = Arc<Packet<T>>::get_mut(packet_);
    if (VREL_UNLIKELY(p == nullptr)) panicking::panic("called `Option::unwrap()` on a `None` value", loc);
    return std::move(p->result.take()).unwrap(loc);
  }

  const Thread& thread() const noexcept { return thread_; }
  bool is_finished() const noexcept { return Arc<Packet<T>>::strong_count(packet_) == 1; }

 private:
  sys::unix::thread::Thread native_;
  Thread thread_;
  Arc<Packet<T>> packet_;
};

// Starts a thread running `f` with the given name and stack size (the default size when
// absent), as part of `scope` when there is one. The caller guarantees that everything `f`
// borrows outlives the thread (a scope does so by waiting for it).
template <class F>
io::Result<JoinInner<Output<F>>> spawn_unchecked(Option<String> name, Option<usize> stack_size, F&& f,
                                                 Option<Arc<ScopeData>> scope, Location loc) {
  using Fn = std::decay_t<F>;
  using T = Output<Fn>;
  const usize stack = stack_size.is_some() ? *stack_size : sys_common::min_stack();
  Thread my_thread = Thread::new_(std::move(name), loc);
  Arc<Packet<T>> my_packet = Arc<Packet<T>>::make(Option<Arc<ScopeData>>(scope));
  Option<io::LocalStream> output_capture = io::set_output_capture(None);
  (void)io::set_output_capture(Option<io::LocalStream>(output_capture));
  if (scope.is_some()) (*scope)->increment_num_running_threads(loc);

  auto main = [their_thread = my_thread.clone(), their_packet = my_packet.clone(),
               output_capture = std::move(output_capture), scope = Option<Arc<ScopeData>>(scope),
               f = Option<Fn>(std::forward<F>(f))]() mutable {
    enter(std::move(their_thread), std::move(output_capture));
    // The closure is destroyed inside the boundary, as part of running it, so that nothing it
    // holds outlives the thread's end as the scope sees it.
    their_packet->result = panicking::try_call([&f]() -> T {
      Option<Fn> run = f.take();
      // The thread's own frames begin here, for short backtraces.
      return __vrel_begin_short_backtrace([&run]() -> T {
        if constexpr (std::is_void_v<std::invoke_result_t<Fn&>>) {
          (*run)();
          return T{};
        } else {
          return (*run)();
        }
      });
    });
    { Arc<Packet<T>> last = std::move(their_packet); }
    if (scope.is_some()) {
      Arc<ScopeData> s = std::move(*scope.take());
      s->decrement_num_running_threads();
    }
  };

  io::Result<sys::unix::thread::Thread> native =
      sys::unix::thread::Thread::new_(stack, BoxFnOnce::make(std::move(main)), loc);
  if (VREL_UNLIKELY(native.is_err())) {
    if (scope.is_some()) (*scope)->decrement_num_running_threads();
    return Err(std::move(native).unwrap_err_unchecked());
  }
  return Ok(JoinInner<T>(std::move(native).unwrap_unchecked(), std::move(my_thread), std::move(my_packet)));
}

}  // namespace vrel::thread::thread_internal
