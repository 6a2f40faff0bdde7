#include "vrel/system/sys/unix/compat/pthread_stack.h"

namespace {

// The calling thread's last answer. Asking the host costs a system call (it reports the
// thread's processor affinity along with the stack), and the two queries are asked together:
// the second one is answered from here. Per thread and trivially destructible, so it is valid
// at any point of the thread's life; a new thread starts with it empty.
struct Cached {
  bool valid;
  char* lowest;
  size_t size;
};
[[gnu::tls_model("initial-exec")]] constinit thread_local Cached CACHE{};

// The host describes a stack by its lowest address and size.
bool stack_of(pthread_t thread, char** lowest, size_t* size) noexcept {
  const bool self = pthread_equal(thread, pthread_self()) != 0;
  if (self && CACHE.valid) {
    *lowest = CACHE.lowest;
    *size = CACHE.size;
    return true;
  }
  pthread_attr_t attr;
  if (pthread_getattr_np(thread, &attr) != 0) return false;
  void* addr = nullptr;
  const bool ok = pthread_attr_getstack(&attr, &addr, size) == 0;
  pthread_attr_destroy(&attr);
  *lowest = static_cast<char*>(addr);
  if (ok && self) CACHE = Cached{true, *lowest, *size};
  return ok;
}

}  // namespace

void* pthread_get_stackaddr_np(pthread_t thread) noexcept {
  char* lowest;
  size_t size;
  return stack_of(thread, &lowest, &size) ? lowest + size : nullptr;
}

size_t pthread_get_stacksize_np(pthread_t thread) noexcept {
  char* lowest;
  size_t size;
  return stack_of(thread, &lowest, &size) ? size : 0;
}
