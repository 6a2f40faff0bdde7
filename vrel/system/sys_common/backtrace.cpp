#include "vrel/system/sys_common/backtrace.h"

#include "vrel/core/option.h"
#include "vrel/core/str/str.h"
#include "vrel/system/sys/unix/os_start.h"

#include <atomic>

namespace vrel::sys_common::backtrace {

namespace {
// ENABLED: the panic policy once read: 0 not read yet, 1 RuntimeDisabled, 2 Short, 3 Full.
// Readers racing on the first use all compute the same answer, so a relaxed store suffices.
constinit std::atomic<u8> ENABLED{0};

BacktraceStyle from_cache(u8 v) noexcept {
  switch (v) {
    case 2: return BacktraceStyle::Short;
    case 3: return BacktraceStyle::Full;
    default: return BacktraceStyle::RuntimeDisabled;
  }
}
}  // namespace

BacktraceStyle vrel_backtrace_env() {
  u8 cached = ENABLED.load(std::memory_order_relaxed);
  if (VREL_LIKELY(cached != 0)) return from_cache(cached);
  Option<Vec<u8>> v = sys::unix::os_start::config_var("VREL_BACKTRACE");
  if (v.is_none() || v->as_slice() == Str("0").as_bytes()) {
    cached = 1;
  } else if (v->as_slice() == Str("full").as_bytes()) {
    cached = 3;
  } else {
    cached = 2;
  }
  ENABLED.store(cached, std::memory_order_relaxed);
  return from_cache(cached);
}

}  // namespace vrel::sys_common::backtrace
