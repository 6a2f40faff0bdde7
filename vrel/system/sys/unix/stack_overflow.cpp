#include "vrel/system/sys/unix/stack_overflow.h"

#include "vrel/core/fmt/front.h"
#include "vrel/system/panic/panicking.h"
#include "vrel/system/sys/unix/thread.h"
#include "vrel/system/sys_common/thread_info.h"
#include "vrel/system/sys_common/util.h"

#include <cerrno>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace vrel::sys::unix::stack_overflow {

std::atomic<bool> NEED_ALTSTACK{false};

namespace {

// MAIN_ALTSTACK: the main thread's alternate stack, kept for the clean-up to free.
constinit std::atomic<void*> MAIN_ALTSTACK{nullptr};

usize page_size() noexcept {
  usize p = thread::guard::PAGE_SIZE.load(std::memory_order_relaxed);
  return p != 0 ? p : static_cast<usize>(::sysconf(_SC_PAGESIZE));
}

void signal_handler(int signum, siginfo_t* info, void*) {
  const Option<sys_common::thread_info::Guard> guard = sys_common::thread_info::stack_guard();
  const auto addr = reinterpret_cast<usize>(info->si_addr);
  // (Reading errno inside: keep the interrupted code's value.)
  const int saved_errno = errno;
  if (guard.is_some() && (guard->contains(addr) || thread::guard::failed_growth(*guard, addr))) {
    sys_common::util::report_overflow();
    sys_common::util::abort<"stack overflow">();
  }
  // Not ours: fall back to the default action and let the instruction fault again.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signum, &action, nullptr);
  errno = saved_errno;
}

}  // namespace

namespace {
void disable_altstack() noexcept {
  stack_t disable{};
  disable.ss_sp = nullptr;
  disable.ss_flags = SS_DISABLE;
  disable.ss_size = ALTSTACK_SIZE;  // (ignored when disabling, but keep it a valid size)
  ::sigaltstack(&disable, nullptr);
}
void unmap_altstack(void* stack) noexcept {
  const usize page = page_size();
  ::munmap(static_cast<u8*>(stack) - page, page + ALTSTACK_SIZE);
}
}  // namespace

void Handler::release(void* stack) noexcept {
  if (stack == nullptr) return;
  disable_altstack();
  unmap_altstack(stack);
}

void init() {
  for (int signum : {SIGSEGV, SIGBUS}) {
    struct sigaction current {};
    ::sigaction(signum, nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) {
      struct sigaction action {};
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      action.sa_sigaction = &signal_handler;
      sigemptyset(&action.sa_mask);
      ::sigaction(signum, &action, nullptr);
      NEED_ALTSTACK.store(true, std::memory_order_relaxed);
    }
  }
  MAIN_ALTSTACK.store(make_handler().into_raw(), std::memory_order_relaxed);
}

void cleanup() noexcept {
  void* stack = MAIN_ALTSTACK.exchange(nullptr, std::memory_order_relaxed);
  if (stack == nullptr) return;
  // `process::exit` may run the clean-up on another thread: disabling is per thread, and that
  // thread's own alternate stack is not the one being freed.
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == stack) disable_altstack();
  unmap_altstack(stack);
}

Handler make_handler() {
  if (!NEED_ALTSTACK.load(std::memory_order_relaxed)) return Handler::null();
  stack_t current{};
  ::sigaltstack(nullptr, &current);
  if ((current.ss_flags & SS_DISABLE) == 0) return Handler::null();  // the thread has one already

  const usize page = page_size();
  void* map = ::mmap(nullptr, page + ALTSTACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) panicking::begin_panic(Str("failed to allocate an alternative stack"));
  if (::mprotect(map, page, PROT_NONE) != 0) {
    ::munmap(map, page + ALTSTACK_SIZE);
    panicking::begin_panic(Str("failed to set up alternative stack guard page"));
  }
  void* stack = static_cast<u8*>(map) + page;
  stack_t alt{};
  alt.ss_sp = stack;
  alt.ss_flags = 0;
  alt.ss_size = ALTSTACK_SIZE;
  ::sigaltstack(&alt, nullptr);
  return Handler(stack);
}

}  // namespace vrel::sys::unix::stack_overflow
