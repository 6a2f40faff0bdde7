#include "vrel/system/panic/count.h"

namespace vrel::panicking::count_internal {

PanicCount GLOBAL_PANIC_COUNT;

namespace {
// No destructor and a constant initial value: readable at any point of a thread's life,
// thread exit included. (The library is loaded at start-up, so the static TLS model applies.)
[[gnu::tls_model("initial-exec")]] constinit thread_local usize LOCAL_PANIC_COUNT = 0;
}  // namespace

usize local_count() noexcept { return LOCAL_PANIC_COUNT; }

usize increase() noexcept {
  GLOBAL_PANIC_COUNT.value.fetch_add(1, std::memory_order_relaxed);
  return ++LOCAL_PANIC_COUNT;
}

void decrease() noexcept {
  if (VREL_UNLIKELY(LOCAL_PANIC_COUNT == 0)) return;
  GLOBAL_PANIC_COUNT.value.fetch_sub(1, std::memory_order_relaxed);
  --LOCAL_PANIC_COUNT;
}

bool local_is_nonzero() noexcept { return LOCAL_PANIC_COUNT != 0; }

}  // namespace vrel::panicking::count_internal
