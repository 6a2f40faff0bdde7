#include "vrel/system/thread/internal/spawn.h"

#include "vrel/system/sys_common/thread_info.h"
#include "vrel/system/sys_common/util.h"

#include <limits>

namespace vrel::thread::thread_internal {

void ScopeData::increment_num_running_threads(Location loc) const {
  // Far beyond any number of threads a process can have: only leaked handles get here, and
  // the count must never wrap.
  if (VREL_UNLIKELY(num_running_threads_.fetch_add(1, std::memory_order_relaxed) >
                    std::numeric_limits<usize>::max() / 2)) {
    decrement_num_running_threads();
    panicking::panic("too many running threads in thread scope", loc);
  }
}

void ScopeData::decrement_num_running_threads() const {
  // Once the count is 0 the scope may return at once; the caller's own share keeps this record
  // (and the handle to unpark) alive until then.
  if (num_running_threads_.fetch_sub(1, std::memory_order_release) == 1) main_thread_.unpark();
}

void wait_for_scope(const ScopeData& data) {
  while (data.num_running_threads() != 0) park();
}

void scoped_thread_panicked(Location loc) { panicking::panic("a scoped thread panicked", loc); }

void result_panicked_on_drop() noexcept { sys_common::util::abort<"thread result panicked on drop">(); }

void enter(Thread their_thread, Option<io::LocalStream> capture) {
  // Only the calling thread can be named on this platform: the thread names itself.
  if (Option<CStr> name = their_thread.cname()) sys::unix::thread::Thread::set_name(name->as_ptr());
  (void)io::set_output_capture(std::move(capture));
  sys_common::thread_info::set(sys::unix::thread::guard::current(), std::move(their_thread));
}

}  // namespace vrel::thread::thread_internal
