// A thread's identity: `ThreadId`, a number unique for the life of the process, and `Thread`,
// a shared handle to the thread's record (its id, optional name and parker); `thread::current()`,
// `thread::park()` and `thread::panicking()`.
//
//   vrel::thread::Thread me = vrel::thread::current();
//   me.id().as_u64();   me.name();   // Some("main") on the main thread of a started program
//
// A `Thread` is an atomically counted reference: copies share the record, which outlives its
// thread as long as a handle exists. The main thread of a program started through the runtime
// has ID 1 and the name "main"; any other thread gets its record on its first `current()`
// (unnamed, a fresh ID). IDs are handed out in increasing order and never reused; running out
// of them panics with "failed to generate unique thread ID: bitspace exhausted".
// `current()` panics with "use of std::thread::current() is not possible after the thread's
// local data has been destroyed" when called during the thread's exit, after its record is
// gone.
//
// `park` blocks the calling thread until its `Thread` is unparked (see the parker in
// "vrel/system/sys_common/thread_parker.h": one stored notification, spurious returns possible).
#pragma once

#include "vrel/alloc/sync/arc.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/str/str.h"
#include "vrel/core/time/duration.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/c_str.h"
#include "vrel/system/panic/count.h"
#include "vrel/system/sys_common/thread_parker.h"

#include <compare>

namespace vrel {
class String;
}

namespace vrel::thread {

class VREL_API ThreadId {
 public:
  // The next ID (panics when they are exhausted).
  static ThreadId new_(Location loc = {});

  u64 as_u64() const noexcept { return id_; }
  constexpr bool operator==(const ThreadId&) const noexcept = default;
  constexpr auto operator<=>(const ThreadId&) const noexcept = default;

 private:
  explicit constexpr ThreadId(u64 id) noexcept : id_(id) {}
  u64 id_;  // never 0
};

namespace thread_internal {
// The shared record, fields in this order.
struct Inner {
  Inner(Option<CString>&& n, ThreadId i) : name(std::move(n)), id(i) {}

  Option<CString> name;
  ThreadId id;
  sys_common::thread_parker::Parker parker;
};
}  // namespace thread_internal

class Thread;

namespace thread_internal {
// Start-up found `t` already made for the main thread (by code that ran before the runtime
// started, such as a C++ static constructor asking for `current()`): it becomes the thread
// named "main". The name changes in place, so handles made earlier see it too; until then only
// the main thread itself can have reached the record, so nobody reads the name meanwhile.
VREL_API void adopt_as_main(const Thread& t);
}  // namespace thread_internal

class VREL_API Thread {
 public:
  // A new record with a fresh ID. Panics with "thread name may not contain interior null
  // bytes: " + the conversion error's `Debug` when the name holds a NUL.
  static Thread new_(Option<String> name, Location loc = {});

  Thread clone() const noexcept { return *this; }

  ThreadId id() const noexcept { return inner_->id; }
  // The name without its NUL.
  Option<Str> name() const noexcept;
  // The name with its NUL.
  Option<CStr> cname() const noexcept;

  // Wakes the thread if it is parked, or lets its next `park` return at once.
  void unpark(Location loc = {}) const { inner_->parker.unpark(loc); }

  static bool ptr_eq(const Thread& a, const Thread& b) noexcept { return Arc<thread_internal::Inner>::ptr_eq(a.inner_, b.inner_); }

 private:
  friend void thread_internal::adopt_as_main(const Thread&);
  friend void park(Location);
  friend void park_timeout(time::Duration, Location);
  explicit Thread(Arc<thread_internal::Inner> inner) noexcept : inner_(std::move(inner)) {}
  Arc<thread_internal::Inner> inner_;
};

// The calling thread's handle (its record is made first if it has none).
VREL_API Thread current(Location loc = {});

// Blocks until this thread is unparked (or spuriously); `park_timeout` at most for `dur`;
// `park_timeout_ms` for `ms` milliseconds.
VREL_API void park(Location loc = {});
VREL_API void park_timeout(time::Duration dur, Location loc = {});
VREL_API void park_timeout_ms(u32 ms, Location loc = {});

// True while this thread unwinds a panic.
VREL_INLINE bool panicking() noexcept { return vrel::panicking::panicking(); }

}  // namespace vrel::thread

// ThreadId(1); Thread { id: ThreadId(1), name: Some("main") }.
template <>
struct vrel::fmt::Debug<vrel::thread::ThreadId> {
  VREL_API static fmt::Result fmt(const thread::ThreadId& id, fmt::Formatter& f);
};
template <>
struct vrel::fmt::Debug<vrel::thread::Thread> {
  VREL_API static fmt::Result fmt(const thread::Thread& t, fmt::Formatter& f);
};
