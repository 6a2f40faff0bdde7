#include "vrel/system/sys_common/min_stack.h"

#include "vrel/core/num/int_parse.h"
#include "vrel/core/str/str.h"
#include "vrel/core/str/validations.h"
#include "vrel/system/sys/unix/os_start.h"

#include <atomic>

namespace vrel::sys_common {

namespace {

// MIN: the size + 1 once computed; 0 before.
constinit std::atomic<usize> MIN{0};

// The variable's bytes, straight from the platform until the environment module offers its
// own reader; this is the one place that changes then.
Option<Vec<u8>> min_stack_var() { return sys::unix::os_start::config_var("VREL_MIN_STACK"); }

}  // namespace

namespace min_stack_internal {
usize parse_min_stack(const Option<Vec<u8>>& value) noexcept {
  if (value.is_none()) return DEFAULT_MIN_STACK;
  Result<Str, str::Utf8Error> text = str::from_utf8(value->as_slice());
  if (text.is_err()) return DEFAULT_MIN_STACK;
  Result<usize, num::ParseIntError> n = text.unwrap_unchecked().parse<usize>();
  return n.is_ok() ? n.unwrap_unchecked() : DEFAULT_MIN_STACK;
}
}  // namespace min_stack_internal

usize min_stack() {
  const usize cached = MIN.load(std::memory_order_relaxed);
  if (VREL_LIKELY(cached != 0)) return cached - 1;
  const usize amt = min_stack_internal::parse_min_stack(min_stack_var());
  // (usize::MAX cannot be cached as value + 1; it is read again next time, with the same answer.)
  MIN.store(amt + 1, std::memory_order_relaxed);
  return amt;
}

}  // namespace vrel::sys_common
