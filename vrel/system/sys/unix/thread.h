// The platform's threads: starting, joining and detaching them, naming, sleeping and yielding
// the calling thread, the processor count, and the stack guard range of the calling thread.
//
//   auto t = vrel::sys::unix::thread::Thread::new_(64 * 1024, vrel::BoxFnOnce::make([] { work(); }));
//   std::move(t).unwrap().join();   // or let the handle go: the thread is detached
//
// `Thread::new_` starts a thread with at least the host's smallest stack (a smaller request,
// 0 included, gets that minimum) and runs the body there, with the thread's own alternate
// signal stack in place for the stack-overflow handler. When the host refuses to start the
// thread, the body is released unrun and the error carries the host's code. `join` blocks
// until the thread has ended and panics with "failed to join thread: " + the error when the
// host refuses; releasing a `Thread` without joining detaches it. A host refusal of the stack
// attributes is an equality-assertion panic. `set_name` names the calling thread (the host may
// keep a shortened copy). `sleep` sleeps the whole duration, resuming after interruptions by
// signals; `yield_now` offers the processor to another thread.
//
// A `Guard` is the address range [start, end) of the inaccessible page(s) just below a
// thread's stack: a fault there is a stack overflow. `init` maps and protects one page at the
// lowest address of the main thread's stack and records the page size for `current`; it
// panics with "assertion failed: page_size != 0", "failed to allocate a guard page" or "failed
// to protect the guard page". `current` maps nothing: spawned threads' stacks come with the
// host's own guard page below them, which is what it reports. Both return nothing when the
// host cannot tell where the stack is.
//
// The main stack grows on demand, so it can also run out above its guard: when the memory or
// address-space limit refuses a growth, the fault lands just below the stack's lowest mapped
// page. `failed_growth` tells such a fault of the main thread (given its guard) from others:
// the faulting page and all pages up to a mapped one at most `GROWTH_FAULT_REACH` above are
// unmapped, between the guard and the stack's top. With an unlimited stack limit the host
// would grow the main stack until memory runs out, so `init` then places the guard
// `UNLIMITED_STACK_RESERVE` (1 GiB) below the stack's top, or at the host's own bound if that
// is nearer.
#pragma once

#include "vrel/alloc/boxed_fn_once.h"
#include "vrel/core/macros.h"
#include "vrel/core/num/nonzero.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/time/duration.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"

#include <atomic>
#include <utility>

namespace vrel::sys::unix::thread {

// The smallest stack size the host accepts (queried once).
VREL_API usize min_stack_size() noexcept;

class VREL_API Thread {
 public:
  // Starts a thread with a stack of max(`stack`, `min_stack_size()`) bytes that runs `body`.
  static io::Result<Thread> new_(usize stack, BoxFnOnce body, Location loc = {});

  Thread(Thread&& o) noexcept : id_(o.id_), live_(std::exchange(o.live_, false)) {}
  Thread& operator=(Thread&& o) noexcept {
    if (this != &o) {
      release();
      id_ = o.id_;
      live_ = std::exchange(o.live_, false);
    }
    return *this;
  }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() { release(); }

  // Waits for the thread to end.
  void join(Location loc = {}) &&;

  // The host's handle (a `pthread_t`), kept (`id`) or given up without detaching
  // (`into_id`); `from_id` takes one over, to be joined or detached by the new owner.
  u64 id() const noexcept { return id_; }
  u64 into_id() && noexcept {
    live_ = false;
    return id_;
  }
  static Thread from_id(u64 id) noexcept { return Thread(id); }

  // Names the calling thread. `name` is NUL-terminated.
  static void set_name(const char* name) noexcept;
  static void yield_now() noexcept;
  static void sleep(time::Duration dur, Location loc = {});

 private:
  explicit Thread(u64 id) noexcept : id_(id), live_(true) {}
  void release() noexcept;

  u64 id_;  // the pthread_t, in storage of its size (checked where the host's type is known)
  bool live_;
};

// How many threads can run at once: the processors online.
VREL_API io::Result<num::NonZeroUsize> available_concurrency();

}  // namespace vrel::sys::unix::thread

namespace vrel::sys::unix::thread::guard {

struct Guard {
  usize start;
  usize end;

  constexpr bool contains(usize addr) const noexcept { return start <= addr && addr < end; }
  constexpr bool operator==(const Guard&) const noexcept = default;
};

// PAGE_SIZE: set once by `init` from sysconf(_SC_PAGESIZE); 0 before that.
VREL_API extern std::atomic<usize> PAGE_SIZE;

inline constexpr usize UNLIMITED_STACK_RESERVE = usize{1} << 30;
inline constexpr usize GROWTH_FAULT_REACH = 256 * 1024;

VREL_API Option<Guard> init(Location loc = {});
VREL_API Option<Guard> current() noexcept;
// Async-signal-safe.
VREL_API bool failed_growth(const Guard& guard, usize addr) noexcept;

}  // namespace vrel::sys::unix::thread::guard
