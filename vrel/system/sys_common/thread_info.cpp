#include "vrel/system/sys_common/thread_info.h"

#include "vrel/alloc/string.h"
#include "vrel/core/panicking.h"
#include "vrel/system/sys/unix/thread_local_dtor.h"
#include "vrel/system/thread/local/local_key.h"

#include <atomic>
#include <new>

namespace vrel::sys_common::thread_info {
namespace {

// The record's slot in native thread-local storage. Constant-initialised and trivially
// destructible, so reading it is a plain load at any point of the thread's life (the signal
// handler relies on that); the destructor is registered only when a record is stored.
//   state Empty (0)      no record yet, nothing registered;
//         Set (1)        `guard`, `has_guard` and `thread` hold the record; destructor registered;
//         Destroyed (2)  the thread's exit destroyed the record: final.
enum class State : u8 { Empty = 0, Set = 1, Destroyed = 2 };

struct Slot {
  State state;
  bool has_guard;
  Guard guard;
  alignas(thread::Thread) unsigned char thread[sizeof(thread::Thread)];

  thread::Thread* get() noexcept { return std::launder(reinterpret_cast<thread::Thread*>(thread)); }
};

[[gnu::tls_model("initial-exec")]] constinit thread_local Slot SLOT{};

void destroy(void* p) {
  auto* slot = static_cast<Slot*>(p);
  // Final before the handle goes, so nothing run by its release makes a new record.
  slot->state = State::Destroyed;
  slot->has_guard = false;
  slot->get()->~Thread();
}

void store(Option<Guard> guard, thread::Thread&& t) {
  sys::unix::thread_local_dtor::register_dtor(&SLOT, &destroy);
  ::new (static_cast<void*>(SLOT.thread)) thread::Thread(std::move(t));
  SLOT.has_guard = guard.is_some();
  if (guard.is_some()) SLOT.guard = *guard;
  SLOT.state = State::Set;
}

}  // namespace

Option<thread::Thread> current_thread() {
  switch (SLOT.state) {
    case State::Set:
      return *SLOT.get();
    case State::Empty: {
      // (The new record's ID may panic; nothing is stored then.)
      thread::Thread t = thread::Thread::new_(None);
      if (SLOT.state == State::Empty) store(None, t.clone());
      return t;
    }
    case State::Destroyed:
      break;
  }
  return None;
}

Option<Guard> stack_guard() noexcept {
  if (SLOT.state != State::Set || !SLOT.has_guard) return None;
  return SLOT.guard;
}

void set(Option<Guard> stack_guard, thread::Thread thread, Location loc) {
  if (VREL_UNLIKELY(SLOT.state == State::Destroyed))
    thread::thread_internal::panic_access_error(loc.file().data(), loc.file().len(), loc.line(), loc.column());
  if (VREL_UNLIKELY(SLOT.state != State::Empty)) panicking::panic("assertion failed: c.borrow().is_none()", loc);
  store(stack_guard, std::move(thread));
}

void set_main(Option<Guard> stack_guard, Location loc) {
  if (VREL_UNLIKELY(SLOT.state == State::Destroyed))
    thread::thread_internal::panic_access_error(loc.file().data(), loc.file().len(), loc.line(), loc.column());
  if (SLOT.state == State::Empty) {
    store(stack_guard, thread::Thread::new_(Some(String::from("main")), loc));
    return;
  }
  // Made lazily, unnamed and without a guard, by code that ran before start-up on this thread.
  thread::thread_internal::adopt_as_main(*SLOT.get());
  // The overflow handler on this thread reads the pair: the range first, then the flag.
  if (stack_guard.is_some()) SLOT.guard = *stack_guard;
  std::atomic_signal_fence(std::memory_order_release);
  SLOT.has_guard = stack_guard.is_some();
}

}  // namespace vrel::sys_common::thread_info
