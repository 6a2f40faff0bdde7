#include "vrel/system/sys/unix/compat/pthread_stack.h"

namespace {

// The host describes a stack by its lowest address and size.
bool stack_of(pthread_t thread, char** lowest, size_t* size) noexcept {
  pthread_attr_t attr;
  if (pthread_getattr_np(thread, &attr) != 0) return false;
  void* addr = nullptr;
  const bool ok = pthread_attr_getstack(&attr, &addr, size) == 0;
  pthread_attr_destroy(&attr);
  *lowest = static_cast<char*>(addr);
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
