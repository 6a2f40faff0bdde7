#include "vrel/system/thread/thread.h"

#include "vrel/alloc/string.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/panicking.h"
#include "vrel/system/sys_common/thread_info.h"

#include <atomic>
#include <limits>

namespace vrel::thread {

namespace {
// COUNTER: the next ID to hand out, starting at 1. A compare-and-swap loop instead of a lock:
// the same order and uniqueness, and an exhausted counter stays exhausted rather than wrapping.
constinit std::atomic<u64> COUNTER{1};
}  // namespace

ThreadId ThreadId::new_(Location loc) {
  u64 id = COUNTER.load(std::memory_order_relaxed);
  do {
    if (VREL_UNLIKELY(id == std::numeric_limits<u64>::max()))
      panicking::panic("failed to generate unique thread ID: bitspace exhausted", loc);
  } while (!COUNTER.compare_exchange_weak(id, id + 1, std::memory_order_relaxed));
  return ThreadId(id);
}

Thread Thread::new_(Option<String> name, Location loc) {
  Option<CString> cname;
  if (name.is_some())
    cname = CString::new_(std::move(*name).into_bytes()).expect("thread name may not contain interior null bytes", loc);
  ThreadId id = ThreadId::new_(loc);
  return Thread(Arc<thread_internal::Inner>::make(std::move(cname), id));
}

void thread_internal::adopt_as_main(const Thread& t) {
  // (The record is shared but was never made const: only handles to it are.)
  const_cast<thread_internal::Inner&>(*t.inner_).name = Some(CString::new_(Str("main")).unwrap());
}

Option<Str> Thread::name() const noexcept {
  if (inner_->name.is_none()) return None;
  // Made from a `String`: UTF-8.
  return Str::from_utf8_unchecked(inner_->name->as_bytes());
}

Option<CStr> Thread::cname() const noexcept {
  if (inner_->name.is_none()) return None;
  return inner_->name->as_c_str();
}

Thread current(Location loc) {
  Option<Thread> t = sys_common::thread_info::current_thread();
  if (VREL_UNLIKELY(t.is_none()))
    panicking::panic(
        "use of std::thread::current() is not possible after the thread's local data has been destroyed", loc);
  return std::move(*t);
}

void park(Location loc) { current(loc).inner_->parker.park(loc); }
void park_timeout(time::Duration dur, Location loc) { current(loc).inner_->parker.park_timeout(dur, loc); }
void park_timeout_ms(u32 ms, Location loc) {
  park_timeout(time::Duration::new_(ms / 1000, (ms % 1000) * 1'000'000), loc);
}

}  // namespace vrel::thread

namespace vrel {

fmt::Result fmt::Debug<thread::ThreadId>::fmt(const thread::ThreadId& id, fmt::Formatter& f) {
  u64 n = id.as_u64();
  return f.debug_tuple("ThreadId").field(n).finish();
}

fmt::Result fmt::Debug<thread::Thread>::fmt(const thread::Thread& t, fmt::Formatter& f) {
  thread::ThreadId id = t.id();
  Option<Str> name = t.name();
  return f.debug_struct("Thread").field("id", id).field("name", name).finish();
}

}  // namespace vrel
