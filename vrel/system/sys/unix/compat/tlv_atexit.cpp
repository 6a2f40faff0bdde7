#include "vrel/system/sys/unix/compat/tlv_atexit.h"

#include "vrel/system/sys/unix/os.h"

// The host C library's hook behind native thread-local destructors. The DSO handle keeps this
// library loaded until the registered functions have run.
extern "C" int __cxa_thread_atexit_impl(void (*func)(void*), void* arg, void* dso_symbol) noexcept;
extern "C" __attribute__((visibility("hidden"))) void* __dso_handle;

void _tlv_atexit(void (*func)(void* arg), void* arg) noexcept {
  // The host fails only when it cannot allocate the record; the platform hook has no failure
  // to report, and running on without the destructors would lose them silently.
  if (__cxa_thread_atexit_impl(func, arg, &__dso_handle) != 0) vrel::sys::unix::abort_internal();
}
