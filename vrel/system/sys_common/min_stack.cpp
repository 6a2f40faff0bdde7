#include "vrel/system/sys_common/min_stack.h"

#include "vrel/alloc/string.h"
#include "vrel/core/num/int_parse.h"
#include "vrel/system/env/env.h"

#include <atomic>

namespace vrel::sys_common {

namespace {

// MIN: the size + 1 once computed; 0 before.
constinit std::atomic<usize> MIN{0};

// The variable's text: absent or not UTF-8 are the same here.
Option<String> min_stack_var() {
  Result<String, env::VarError> v = env::var("VREL_MIN_STACK");
  if (v.is_err()) return None;
  return std::move(v).unwrap_unchecked();
}

}  // namespace

namespace sys_common_internal {
usize parse_min_stack(Option<Str> text) noexcept {
  if (text.is_none()) return DEFAULT_MIN_STACK;
  Result<usize, num::ParseIntError> n = text->parse<usize>();
  return n.is_ok() ? n.unwrap_unchecked() : DEFAULT_MIN_STACK;
}
}  // namespace sys_common_internal

usize min_stack() {
  const usize cached = MIN.load(std::memory_order_relaxed);
  if (VREL_LIKELY(cached != 0)) return cached - 1;
  const Option<String> text = min_stack_var();
  const usize amt = sys_common_internal::parse_min_stack(text.is_some() ? Option<Str>(text->as_str()) : None);
  // (usize::MAX cannot be cached as value + 1; it is read again next time, with the same answer.)
  MIN.store(amt + 1, std::memory_order_relaxed);
  return amt;
}

}  // namespace vrel::sys_common
