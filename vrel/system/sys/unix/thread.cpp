#include "vrel/system/sys/unix/thread.h"

#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/panicking.h"
#include "vrel/system/panic/panicking.h"
#include "vrel/system/sys/unix/compat/pthread_setname.h"
#include "vrel/system/sys/unix/compat/pthread_stack.h"
#include "vrel/system/sys/unix/internal/thread.h"
#include "vrel/system/sys/unix/stack_overflow.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <ctime>
#include <limits>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vrel::sys::unix {
namespace {
// A call the host's contract says cannot fail, failed: the equality assertion on its result.
[[noreturn]] VREL_COLD void host_refused(int result, const Location& loc) {
  fmt::fmt_internal::assert_failed("==", result, 0, loc);
}
}  // namespace
}  // namespace vrel::sys::unix

namespace vrel::sys::unix::thread {

static_assert(sizeof(pthread_t) == sizeof(u64) && alignof(pthread_t) <= alignof(u64),
              "a pthread_t is kept in a u64");

namespace {

// The start routine: the body runs with this thread's alternate signal stack in place, which
// goes again once the body is done.
void* thread_start(void* cell) {
  const stack_overflow::Handler handler = stack_overflow::make_handler();
  Box<BoxFnOnce> body = Box<BoxFnOnce>::from_raw(static_cast<BoxFnOnce*>(cell));
  std::move(*body).call_once();
  return nullptr;
}

int set_stack_size(void* attr, usize size) noexcept {
  return ::pthread_attr_setstacksize(static_cast<pthread_attr_t*>(attr), size);
}

usize page_size() noexcept {
  const usize p = guard::PAGE_SIZE.load(std::memory_order_relaxed);
  return p != 0 ? p : static_cast<usize>(::sysconf(_SC_PAGESIZE));
}

// 0 until the host was asked.
constinit std::atomic<usize> MIN_STACK_SIZE{0};

}  // namespace

usize min_stack_size() noexcept {
  usize v = MIN_STACK_SIZE.load(std::memory_order_relaxed);
  if (VREL_LIKELY(v != 0)) return v;
  // No constant on this host: the minimum depends on the processor's signal frame size.
  const long host = ::sysconf(_SC_THREAD_STACK_MIN);
  v = host > 0 ? static_cast<usize>(host) : static_cast<usize>(PTHREAD_STACK_MIN);
  MIN_STACK_SIZE.store(v, std::memory_order_relaxed);
  return v;
}

io::Result<Thread> Thread::new_(usize stack, BoxFnOnce body, Location loc) {
  Box<BoxFnOnce> cell = Box<BoxFnOnce>::make(std::move(body));
  pthread_attr_t attr;
  if (const int r = ::pthread_attr_init(&attr); VREL_UNLIKELY(r != 0)) host_refused(r, loc);
  const usize min = min_stack_size();
  (void)unix_internal::apply_stack_size(&attr, stack > min ? stack : min, page_size(), &set_stack_size, loc);

  pthread_t native;
  const int created = ::pthread_create(&native, &attr, &thread_start, cell.get());
  // From here on the body belongs to the new thread, whatever happens to this one.
  if (created == 0) (void)cell.into_raw();
  if (const int r = ::pthread_attr_destroy(&attr); VREL_UNLIKELY(r != 0)) host_refused(r, loc);
  if (created != 0) return Err(io::Error::from_raw_os_error(created));  // `cell` goes unrun
  return Ok(Thread(std::bit_cast<u64>(native)));
}

void Thread::join(Location loc) && {
  live_ = false;
  const int r = ::pthread_join(std::bit_cast<pthread_t>(id_), nullptr);
  if (VREL_UNLIKELY(r != 0)) fmt::fmt_internal::panic_at<"failed to join thread: {}">(loc, io::Error::from_raw_os_error(r));
}

void Thread::release() noexcept {
  if (live_) (void)::pthread_detach(std::bit_cast<pthread_t>(id_));
  live_ = false;
}

void Thread::set_name(const char* name) noexcept { (void)compat::pthread_setname_np(name); }

void Thread::yield_now() noexcept { (void)::sched_yield(); }

void Thread::sleep(time::Duration dur, Location loc) {
  u64 secs = dur.as_secs();
  long nsecs = static_cast<long>(dur.subsec_nanos());
  constexpr u64 MAX_SECS = static_cast<u64>(std::numeric_limits<time_t>::max());
  while (secs > 0 || nsecs > 0) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(secs < MAX_SECS ? secs : MAX_SECS);
    ts.tv_nsec = nsecs;
    secs -= static_cast<u64>(ts.tv_sec);
    if (::nanosleep(&ts, &ts) == -1) {
      const int e = errno;
      if (VREL_UNLIKELY(e != EINTR)) fmt::fmt_internal::assert_failed("==", e, EINTR, loc);
      // Interrupted by a signal: what is left is in `ts`.
      secs += static_cast<u64>(ts.tv_sec);
      nsecs = ts.tv_nsec;
    } else {
      nsecs = 0;
    }
  }
}

io::Result<num::NonZeroUsize> available_concurrency() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return unix_internal::concurrency_from(n, errno);
}

}  // namespace vrel::sys::unix::thread

namespace vrel::sys::unix::unix_internal {

usize apply_stack_size(void* attr, usize size, usize page, SetStackSize set, Location loc) {
  int r = set(attr, size);
  if (r == EINVAL) {
    // Some hosts want a whole number of pages.
    if (VREL_UNLIKELY(size > std::numeric_limits<usize>::max() - (page - 1))) host_refused(r, loc);
    size = (size + page - 1) & ~(page - 1);
    r = set(attr, size);
  }
  if (VREL_UNLIKELY(r != 0)) host_refused(r, loc);
  return size;
}

io::Result<num::NonZeroUsize> concurrency_from(long value, i32 err) {
  if (value == -1) return Err(io::Error::from_raw_os_error(err));
  if (value <= 0)
    return Err(io::Error::new_(io::ErrorKind::NotFound, "The number of hardware threads is not known for the target platform"));
  return Ok(num::NonZeroUsize::new_unchecked(static_cast<usize>(value)));
}

}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix::thread::guard {

std::atomic<usize> PAGE_SIZE{0};

namespace {
// The calling thread's stack as the host reports it, [lowest, top); 0s when it cannot tell.
struct StackRange {
  usize lowest;
  usize top;
};
StackRange stack_range() noexcept {
  const pthread_t self = pthread_self();
  auto top = reinterpret_cast<usize>(pthread_get_stackaddr_np(self));
  if (top == 0) return {0, 0};
  return {top - pthread_get_stacksize_np(self), top};
}
usize stack_start() noexcept { return stack_range().lowest; }

// The main stack `init` guarded: [guard start, guard end) and the stack's top. Set once, before
// the overflow handler is installed; read by it.
constinit std::atomic<usize> MAIN_GUARD_START{0};
constinit std::atomic<usize> MAIN_GUARD_END{0};
constinit std::atomic<usize> MAIN_TOP{0};
}  // namespace

Option<Guard> init(Location loc) {
  const long raw = ::sysconf(_SC_PAGESIZE);
  const usize page_size = raw > 0 ? static_cast<usize>(raw) : 0;
  if (VREL_UNLIKELY(page_size == 0)) panicking::panic("assertion failed: page_size != 0", loc);
  PAGE_SIZE.store(page_size, std::memory_order_relaxed);

  const StackRange stack = stack_range();
  if (stack.lowest == 0) return None;
  usize lowest = stack.lowest;
  // With no stack limit the host reports everything down to the next mapping as the stack
  // (terabytes), and would grow the stack until memory runs out: the guard goes at a fixed
  // distance below the top instead.
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY && stack.top > UNLIMITED_STACK_RESERVE &&
      stack.top - UNLIMITED_STACK_RESERVE > lowest)
    lowest = stack.top - UNLIMITED_STACK_RESERVE;
  const usize addr = (lowest + page_size - 1) & ~(page_size - 1);
  void* want = reinterpret_cast<void*>(addr);
  // The host leaves the space below the main stack unmapped until the stack grows into it, so
  // the page must land on nothing: never replace a mapping someone else made there.
  void* got = ::mmap(want, page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (got == MAP_FAILED || got != want) {
    if (got != MAP_FAILED) ::munmap(got, page_size);
    panicking::begin_panic(Str("failed to allocate a guard page"), loc);
  }
  if (::mprotect(want, page_size, PROT_NONE) != 0) panicking::begin_panic(Str("failed to protect the guard page"), loc);
  MAIN_GUARD_START.store(addr, std::memory_order_relaxed);
  MAIN_GUARD_END.store(addr + page_size, std::memory_order_relaxed);
  MAIN_TOP.store(stack.top, std::memory_order_relaxed);
  return Guard{addr, addr + page_size};
}

bool failed_growth(const Guard& guard, usize addr) noexcept {
  const usize top = MAIN_TOP.load(std::memory_order_relaxed);
  if (top == 0 || guard.start != MAIN_GUARD_START.load(std::memory_order_relaxed) ||
      guard.end != MAIN_GUARD_END.load(std::memory_order_relaxed))
    return false;
  if (addr < guard.end || addr >= top) return false;
  const usize page = PAGE_SIZE.load(std::memory_order_relaxed);
  // The faulting page is unmapped, and so is everything from it up to a mapped page at most
  // GROWTH_FAULT_REACH above: the stack's lowest page (`mincore` fails with ENOMEM exactly on
  // unmapped ranges, and is safe in a signal handler).
  usize p = addr & ~(page - 1);
  unsigned char resident = 0;
  if (::mincore(reinterpret_cast<void*>(p), page, &resident) == 0 || errno != ENOMEM) return false;
  for (usize climbed = 0; climbed < GROWTH_FAULT_REACH && p + page < top; climbed += page) {
    p += page;
    if (::mincore(reinterpret_cast<void*>(p), page, &resident) == 0) return true;
    if (errno != ENOMEM) return false;
  }
  return false;
}

Option<Guard> current() noexcept {
  const usize lowest = stack_start();
  if (lowest == 0) return None;
  const usize page_size = PAGE_SIZE.load(std::memory_order_relaxed);
  return Guard{lowest - page_size, lowest};
}

}  // namespace vrel::sys::unix::thread::guard
