#include "vrel/system/sys/unix/thread.h"

#include "vrel/core/panicking.h"
#include "vrel/system/panicking.h"
#include "vrel/system/sys/unix/compat/pthread_stack.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vrel::sys::unix::thread::guard {

std::atomic<usize> PAGE_SIZE{0};

namespace {
// The lowest address of the calling thread's stack; 0 when the host cannot tell.
usize stack_start() noexcept {
  const pthread_t self = pthread_self();
  auto top = reinterpret_cast<usize>(pthread_get_stackaddr_np(self));
  if (top == 0) return 0;
  return top - pthread_get_stacksize_np(self);
}
}  // namespace

Option<Guard> init(Location loc) {
  const long raw = ::sysconf(_SC_PAGESIZE);
  const usize page_size = raw > 0 ? static_cast<usize>(raw) : 0;
  if (VREL_UNLIKELY(page_size == 0)) panicking::panic("assertion failed: page_size != 0", loc);
  PAGE_SIZE.store(page_size, std::memory_order_relaxed);

  const usize lowest = stack_start();
  if (lowest == 0) return None;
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
  return Guard{addr, addr + page_size};
}

Option<Guard> current() noexcept {
  const usize lowest = stack_start();
  if (lowest == 0) return None;
  const usize page_size = PAGE_SIZE.load(std::memory_order_relaxed);
  return Guard{lowest - page_size, lowest};
}

}  // namespace vrel::sys::unix::thread::guard
